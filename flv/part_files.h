#pragma once

// The part files that PendingFile writes beside a target, as the file lock and the pending file
// both need to find them.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace tl::flv::detail {

// Part files are named <target>.<8 hex digits>.part.
std::filesystem::path partFileName(const std::filesystem::path& target, std::uint32_t id);

// The part files of `target` in its folder, whoever writes them.
std::vector<std::filesystem::path> partFilesOf(const std::filesystem::path& target);

// Whether a run is writing a part file of `target`, which replaces the target once complete:
// until then the target's lock is not to be had. Where the system cannot replace a file that
// is open, that run gives up the target's lock just before its rename, and this one stands in.
bool rewriteUnderWay(const std::filesystem::path& target);

} // namespace tl::flv::detail
