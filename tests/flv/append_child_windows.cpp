// The append of the tests that kill one where it stands, for Windows, which has no fork
// (stopped_append_windows.cpp starts it):
//   flv_append_child STEP TARGET INPUT...
// STEP names the checkpoint to stop at, or "copying" for halfway through the copy. Where it
// stops, it says "stopped" on its output and waits to be killed.

#include "stopped_append.h"

#include <cstdio>
#include <cwchar>
#include <exception>
#include <string>

#ifndef NOMINMAX // MinGW's C++ headers define it already
#define NOMINMAX
#endif
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
    if (argc < 4) {
        std::fputs("usage: flv_append_child STEP TARGET INPUT...\n", stderr);
        return 2;
    }
    const std::string step = std::filesystem::path(argv[1]).string();
    std::vector<std::filesystem::path> inputs(argv + 3, argv + argc);
    try {
        tl::flv::append(argv[2], inputs,
                        tl::flv::test::stoppingAt(step == "copying" ? nullptr : step.c_str(), [] {
                            std::fputs("stopped\n", stdout);
                            std::fflush(stdout);
                            ::Sleep(INFINITE);
                        }));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "flv_append_child: %s\n", e.what());
        return 3;
    }
    return 0;
}
