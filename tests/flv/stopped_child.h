#pragma once

// A piece of work run in a child process that stops itself at a chosen point, so a test can kill
// it there (as kill -9 would) or let it go on, deterministically, without timing.

#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace tl::flv::test {

// Called by the work where the test wants the child to stop.
inline void stopHere() {
    std::raise(SIGSTOP);
}

class StoppedChild {
public:
    // Runs `work` in a child and returns once the child has stopped itself (stopped() then says
    // so) or ended without stopping.
    explicit StoppedChild(const std::function<void()>& work) {
        pid_ = ::fork();
        if (pid_ == 0) {
            try {
                work();
            } catch (...) {
                ::_exit(3);
            }
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(pid_, &status, WUNTRACED);
        stopped_ = WIFSTOPPED(status);
        if (!stopped_)
            status_ = status;
    }
    ~StoppedChild() {
        if (stopped_)
            kill();
    }
    StoppedChild(const StoppedChild&) = delete;
    StoppedChild& operator=(const StoppedChild&) = delete;

    bool stopped() const { return stopped_; }
    void kill() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status_, 0);
        stopped_ = false;
    }
    // Lets the child go on to its end; its exit status, 0 when the work succeeded.
    int resume() {
        ::kill(pid_, SIGCONT);
        ::waitpid(pid_, &status_, 0);
        stopped_ = false;
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    }

private:
    pid_t pid_ = -1;
    bool stopped_ = false;
    int status_ = 0;
};

} // namespace tl::flv::test
