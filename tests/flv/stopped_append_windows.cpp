#include "stopped_append.h"

#ifndef NOMINMAX // MinGW's C++ headers define it already
#define NOMINMAX
#endif
#include <stdexcept>
#include <string>
#include <windows.h>

namespace tl::flv::test {

namespace {

// Windows has no fork: the append runs in flv_append_child, beside this test program.
std::filesystem::path childProgram() {
    std::wstring self(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
        if (n < self.size()) {
            self.resize(n);
            break;
        }
        self.resize(self.size() * 2);
    }
    return std::filesystem::path(self).parent_path() / L"flv_append_child.exe";
}

// Our paths hold no quotes, which Windows does not allow in a name anyway.
void addArgument(std::wstring& line, const std::wstring& argument) {
    line += L" \"" + argument + L"\"";
}

} // namespace

struct StoppedAppend::Process {
    PROCESS_INFORMATION info{};
    bool stopped = false;
};

StoppedAppend::StoppedAppend(const std::filesystem::path& target,
                             const std::vector<std::filesystem::path>& inputs, const char* step)
    : process_(std::make_unique<Process>()) {
    std::wstring line = L"\"" + childProgram().wstring() + L"\"";
    addArgument(line, step ? std::filesystem::path(step).wstring() : L"copying");
    addArgument(line, target.wstring());
    for (const auto& input : inputs)
        addArgument(line, input.wstring());

    // The child says "stopped" on its output where it stops; the pipe ends when it ends.
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE fromChild = nullptr;
    HANDLE toParent = nullptr;
    if (!::CreatePipe(&fromChild, &toParent, &inherited, 0))
        throw std::runtime_error("cannot make a pipe");
    ::SetHandleInformation(fromChild, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    start.hStdOutput = toParent;
    start.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    const bool started = ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                          nullptr, &start, &process_->info) != 0;
    ::CloseHandle(toParent);
    if (!started) {
        ::CloseHandle(fromChild);
        throw std::runtime_error("cannot start flv_append_child");
    }
    std::string said;
    char buffer[64];
    DWORD n = 0;
    while (said.find('\n') == std::string::npos &&
           ::ReadFile(fromChild, buffer, sizeof buffer, &n, nullptr) && n > 0)
        said.append(buffer, n);
    ::CloseHandle(fromChild);
    process_->stopped = said.starts_with("stopped"); // a line in text mode ends in CR LF
    if (!process_->stopped)
        ::WaitForSingleObject(process_->info.hProcess, INFINITE);
}

StoppedAppend::~StoppedAppend() {
    kill();
    ::CloseHandle(process_->info.hThread);
    ::CloseHandle(process_->info.hProcess);
}

bool StoppedAppend::stopped() const {
    return process_->stopped;
}

void StoppedAppend::kill() {
    if (!process_->stopped)
        return;
    ::TerminateProcess(process_->info.hProcess, 9);
    ::WaitForSingleObject(process_->info.hProcess, INFINITE);
    process_->stopped = false;
}

} // namespace tl::flv::test
