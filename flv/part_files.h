#pragma once

// The part files that PendingFile writes beside a target, as the file lock and the pending file
// both need to find them.
//
// A part file is named .tl-<tag>-<id>.part, each of <tag> and <id> 8 lowercase hex digits, in the
// folder of the file it is to replace: a short name of its own, so that a target may have any
// name its file system takes. <tag> tells whose part file it is: a hash of the target's name (in
// lower case, so that the names a case-blind file system takes for one file share it); <id> is
// the run's own, at random.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace tl::flv::detail {

// The file that `target` names, its symbolic links followed: the one a part file replaces. As cp
// does, a link may name a file that does not exist yet.
std::filesystem::path realTarget(const std::filesystem::path& target);

// The part file number `id` of `target` (a real target, see above).
std::filesystem::path partFileName(const std::filesystem::path& target, std::uint32_t id);

// The part files of `target` in its folder, whoever writes them.
std::vector<std::filesystem::path> partFilesOf(const std::filesystem::path& target);

// Whether a run is writing a part file of `target`, which replaces the target once complete:
// until then the target's lock is not to be had. Where the system cannot replace a file that
// is open, that run gives up the target's lock just before its rename, and this one stands in.
bool rewriteUnderWay(const std::filesystem::path& target);

} // namespace tl::flv::detail
