#pragma once

// How the file layer's readers report a failed read, shared among them. `input`: the file's
// place in the call's list of inputs, when it has one.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tl::flv::detail {

[[noreturn]] void failReading(const std::filesystem::path& path, std::optional<std::size_t> input,
                              std::optional<std::uint64_t> pos, std::string reason);

// A read or copy that ends before the bytes it was asked for: another program cut the file
// short while we read it.
[[noreturn]] void failChanged(const std::filesystem::path& path, std::optional<std::size_t> input,
                              std::uint64_t pos);

} // namespace tl::flv::detail
