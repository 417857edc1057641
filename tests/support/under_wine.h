#pragma once

namespace tl::test {

// Whether this Windows program runs under wine rather than on Windows: for the few system calls
// whose wine version leaves out what a test checks. False on every other system.
bool RunsUnderWine();

} // namespace tl::test
