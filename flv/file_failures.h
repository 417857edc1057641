#pragma once

// How the file layer's classes report what went wrong, shared among them.

#include "flv/error.h"

#include <filesystem>
#include <string>
#include <utility>

namespace tl::flv::detail {

[[noreturn]] void failReading(const std::filesystem::path& path, const std::string& reason);

// A read or copy that ends before the bytes it was asked for: another program cut the file
// short while we read it.
[[noreturn]] void failChanged(const std::filesystem::path& path);

// What a file is, when it is not a regular one.
std::string notRegular(std::filesystem::file_type type);

// A failure to open or write an output, with the system's reason kept apart: a caller that
// words its own message cannot ask the system again, since throwing resets its last error.
class OutputFailure : public Error {
public:
    OutputFailure(const std::string& message, std::string reason)
        : Error(message), reason_(std::move(reason)) {}
    const std::string& reason() const { return reason_; }

private:
    std::string reason_;
};

} // namespace tl::flv::detail
