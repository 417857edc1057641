/*
 * Runs append in a forked StoppedChild, handing it stoppingAt(step, stopHere) so that it can stop
 * itself with SIGSTOP; stopped() and kill() pass straight to that child.
 */
#include "stopped_append.h"
#include "stopped_child.h"

#include <optional>

namespace tl::flv::test {

struct StoppedAppend::Process {
    std::optional<StoppedChild> child;
};

StoppedAppend::StoppedAppend(const std::filesystem::path& target,
                             const std::vector<std::filesystem::path>& inputs, const char* step)
    : process_(std::make_unique<Process>()) {
    process_->child.emplace([&] { append(target, inputs, stoppingAt(step, stopHere)); });
}

StoppedAppend::~StoppedAppend() = default;

bool StoppedAppend::stopped() const {
    return process_->child->stopped();
}

void StoppedAppend::kill() {
    process_->child->kill();
}

} // namespace tl::flv::test
