#pragma once

// An append run in another process that stops itself at a chosen point, so a test can kill it
// there, as kill -9 or the task manager would, deterministically, without timing.

#include "flv/append.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace tl::flv::test {

// Options that call `stop` at the checkpoint named `step`, or, when `step` is null, once the
// copying is halfway through.
inline AppendOptions stoppingAt(const char* step, const std::function<void()>& stop) {
    AppendOptions options;
    options.checkpoint = [step, stop](std::string_view reached) {
        if (step && reached == step)
            stop();
    };
    options.progress = [step, stop, stopped = false](double done) mutable {
        if (!step && done > 0.5 && !std::exchange(stopped, true))
            stop();
    };
    return options;
}

class StoppedAppend {
public:
    // Appends `inputs` to `target` in another process, and returns once that has stopped
    // (stopped() then says so) or ended without stopping. Killed when this object goes.
    StoppedAppend(const std::filesystem::path& target,
                  const std::vector<std::filesystem::path>& inputs, const char* step);
    ~StoppedAppend();
    StoppedAppend(const StoppedAppend&) = delete;
    StoppedAppend& operator=(const StoppedAppend&) = delete;

    bool stopped() const;
    void kill();

private:
    struct Process;
    std::unique_ptr<Process> process_;
};

} // namespace tl::flv::test
