#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace tl::flv {

// An input's size and modification time, as a run saw them: a later look that finds others
// tells that the file changed in between.
struct InputStamp {
    std::uint64_t size = 0;
    std::filesystem::file_time_type modified;

    bool operator==(const InputStamp&) const = default;
};

// The stamp of `path`, input number `input` of the call; throws Error naming it when it is gone
// or cannot be examined.
InputStamp stampOf(const std::filesystem::path& path, std::size_t input);

} // namespace tl::flv
