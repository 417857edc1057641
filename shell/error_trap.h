#pragma once

#include "os/platform.h"
#include "os/runtime_error.h"
#include "os/system_text.h"

#include <QString>
#include <exception>
#include <functional>
#include <utility>

namespace tl {

// The error trap of a handler written as numbered steps. A failure inside a step (a
// RuntimeError or any other exception, also from deep inside procedures without a trap)
// is reported with the handler's location and the step's line, and the handler goes on
// with its next step. Unlike a plain try/catch around the whole handler, one failing
// step costs only its own effect.
class ErrorTrap {
public:
    // Decides about a failure before the standard report: returns true when it has dealt
    // with the failure itself, so no report is shown.
    using Filter = std::function<bool(const RuntimeError& error, int line)>;

    ErrorTrap(Platform& platform, QString location)
        : platform_(platform), location_(std::move(location)) {}

    void setFilter(Filter filter) { filter_ = std::move(filter); }

    // Runs one numbered step. Returns false when it failed (and was reported).
    template <class Body> bool step(int line, Body&& body) {
        line_ = line;
        try {
            std::forward<Body>(body)();
            return true;
        } catch (const RuntimeError& error) {
            fail(error);
        } catch (const std::exception& error) {
            fail(RuntimeError(0, FromUtf8OrSystem(error.what())));
        }
        return false;
    }

    // Evaluates the test of a numbered step. A test that fails counts as passed, so the
    // steps it guards run, as they would after any other failed step.
    template <class Condition> bool test(int line, Condition&& condition) {
        bool result = true;
        step(line, [&] { result = std::forward<Condition>(condition)(); });
        return result;
    }

private:
    void fail(const RuntimeError& error);

    Platform& platform_;
    QString location_;
    Filter filter_;
    int line_ = 0;
};

} // namespace tl
