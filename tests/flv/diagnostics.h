#pragma once

// Diagnostics in the tests: how GoogleTest shows one, and the one a call fails with.

#include "flv/diagnostic.h"
#include "flv/english.h"
#include "flv/error.h"

#include <functional>
#include <gtest/gtest.h>
#include <ostream>

namespace tl::flv {

// Found by GoogleTest for its messages: the code's name and the English.
inline void PrintTo(const Diagnostic& diagnostic, std::ostream* out) {
    *out << codeName(diagnostic.code) << ": " << english(diagnostic);
}

namespace test {

// The diagnostic of the Error that `call` throws, which must be of `code`. A call that throws
// none fails the test and gives a default diagnostic, which matches nothing a test expects.
inline Diagnostic expectFailure(const std::function<void()>& call, Code code) {
    try {
        call();
    } catch (const Error& e) {
        EXPECT_EQ(e.diagnostic().code, code) << testing::PrintToString(e.diagnostic());
        return e.diagnostic();
    }
    ADD_FAILURE() << "no error; expected " << codeName(code);
    return {};
}

} // namespace test
} // namespace tl::flv
