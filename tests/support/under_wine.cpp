#include "tests/support/under_wine.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace tl::test {

bool RunsUnderWine() {
#ifdef _WIN32
    // Wine's system library exports its version; Windows' has no such function.
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

} // namespace tl::test
