#pragma once

#include <filesystem>

namespace tl::fileid {

// Whether two existing paths name one file, however each is spelled: through links, another
// drive letter or a network share. False when either cannot be examined.
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b);

} // namespace tl::fileid
