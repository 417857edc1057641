#include "fileid/same_file.h"

namespace tl::fileid {

// Device and inode number, which the standard library compares.
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec);
}

} // namespace tl::fileid
