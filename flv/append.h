#pragma once

#include "flv/diagnostic.h"
#include "flv/file_lock.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

namespace tl::flv {

struct AppendOptions {
    bool force = false;
    WarningSink warn = [](const Diagnostic&) {};
    std::function<void(double)> progress = [](double) {};
    // Told the path of the part file a rewrite of the target writes, as JoinOptions::partFile.
    PartFileSink partFile = [](const std::filesystem::path&) {};
    // The least room a rewrite reserves for the keyframe index to grow into.
    std::uint32_t minimumRoom = 64 * 1024;
    // How long to wait for another run that is appending to the same target.
    std::chrono::milliseconds lockWait = kLockWait;
    // Called at each step of the transaction ("locked", "saved", "written", "committed"), so a
    // test can stop the process there and see that a death at that point loses nothing.
    std::function<void(std::string_view)> checkpoint = [](std::string_view) {};
};

enum class AppendResult { InPlace, Rewritten };

// Appends the tags of `inputs`, in order, to `target`, so `target` becomes the join of all, at a
// cost that depends on the inputs alone: the new tags go to the end and onMetaData is patched
// where it stands, its reserved room absorbing the larger keyframe index. A target without our
// private block, or without room enough, is rewritten once with room for its keyframe index to
// double, so a chain of appends stays linear in the bytes joined.
//
// One call is one transaction, locked against other appends to the same target. Before the
// first byte of the target is changed, what the call is about to overwrite is saved past the
// end of the target; onMetaData and the header flags then change in one write, after the new
// tags are complete, and the saved bytes go last. Should the process die at any point, the next
// append finds the saved bytes (or bytes past the size onMetaData states) and undoes the
// interrupted call, with a warning. On failure Error is thrown and `target` is as it was.
// Diagnostics count the target as input 0 and `inputs` from 1 on.
//
// The target keeps its identity: a symbolic link is followed, a rewrite keeps the permissions
// (and the owner, where the system allows) of the file it replaces, and a target with several
// hard links is refused when it would have to be rewritten, which would separate them.
AppendResult append(const std::filesystem::path& target,
                    const std::vector<std::filesystem::path>& inputs, const AppendOptions& options);

} // namespace tl::flv
