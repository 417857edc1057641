#pragma once

namespace tl::test {

// Root reads every folder whatever its permissions say, so a test that makes a folder
// unreadable with chmod would prove nothing when run as root. For its lifetime this
// object lets the process, and every program it starts meanwhile, act as the unprivileged
// user "nobody"; it does nothing when the process is not root. Files the test touches
// meanwhile must be open to others.
class WithoutRootRights {
public:
    WithoutRootRights();
    ~WithoutRootRights();
    WithoutRootRights(const WithoutRootRights&) = delete;
    WithoutRootRights& operator=(const WithoutRootRights&) = delete;

private:
    bool dropped_ = false;
};

} // namespace tl::test
