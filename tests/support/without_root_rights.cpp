#include "tests/support/without_root_rights.h"

#ifndef _WIN32
#include <cstdlib>
#include <unistd.h>
#endif

namespace tl::test {

#ifndef _WIN32

namespace {
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;
} // namespace

WithoutRootRights::WithoutRootRights() {
    if (::geteuid() != 0)
        return;
    // The group first: once the user is not root, it may not change its group any more. The
    // real ids change too: access(), and with it QFileInfo::isWritable(), asks about the real
    // user, and a shell whose real and effective ids differ takes the real one, root, back.
    // The saved ids stay root, which lets the destructor return.
    if (::setresgid(kNogroup, kNogroup, 0) != 0 || ::setresuid(kNobody, kNobody, 0) != 0)
        std::abort(); // a test that went on as root would pass for the wrong reason
    dropped_ = true;
}

WithoutRootRights::~WithoutRootRights() {
    if (dropped_ && (::setresuid(0, 0, 0) != 0 || ::setresgid(0, 0, 0) != 0))
        std::abort();
}

#else // the tests that need it make folders unreadable with chmod, which is Unix-only

WithoutRootRights::WithoutRootRights() = default;
WithoutRootRights::~WithoutRootRights() = default;

#endif

} // namespace tl::test
