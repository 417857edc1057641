#pragma once

#include "flv/error.h"

#include <cstdint>
#include <filesystem>
#include <functional>

namespace tl::flv {

struct AppendOptions {
    bool force = false;
    WarningSink warn = [](const std::string&) {};
    std::function<void(double)> progress = [](double) {};
    // The least room a rewrite reserves for the keyframe index to grow into.
    std::uint32_t minimumRoom = 64 * 1024;
};

enum class AppendResult { InPlace, Rewritten };

// Appends the tags of `input` to `target`, so `target` becomes the join of both, at a cost that
// depends on `input` alone: the new tags go to the end and onMetaData is patched where it
// stands, its reserved room absorbing the larger keyframe index. A target without our private
// block, or without room enough, is rewritten once with room for its keyframe index to double,
// so a chain of appends stays linear in the bytes joined.
//
// On failure Error is thrown and `target` is as it was: its length, its tail and its metadata
// bytes are put back.
AppendResult append(const std::filesystem::path& target, const std::filesystem::path& input,
                    const AppendOptions& options);

} // namespace tl::flv
