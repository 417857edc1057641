#include "tools/console.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <iterator>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

namespace tl::tools {

namespace {

std::string utf8(const wchar_t* text, int length) {
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(bytes), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), bytes, nullptr, nullptr);
    return out;
}

std::wstring wide(const std::string& text) {
    const int length = static_cast<int>(text.size());
    const int units = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(units), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), length, out.data(), units);
    return out;
}

// A console, as opposed to a file or pipe; the runtime's isatty also says yes for NUL.
bool isConsole(HANDLE handle) {
    DWORD mode = 0;
    return ::GetConsoleMode(handle, &mode) != 0;
}

void write(DWORD which, std::FILE* stream, const std::string& text) {
    const HANDLE handle = ::GetStdHandle(which);
    if (!isConsole(handle)) {
        std::fwrite(text.data(), 1, text.size(), stream);
        std::fflush(stream);
        return;
    }
    // A console shows bytes in its own code page; characters it shows whatever that page is.
    const std::wstring characters = wide(text);
    DWORD written = 0;
    ::WriteConsoleW(handle, characters.data(), static_cast<DWORD>(characters.size()), &written,
                    nullptr);
}

} // namespace

std::vector<std::string> Arguments(int argc, char** argv) {
    int count = 0;
    wchar_t** const words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (words == nullptr)
        return {argv, argv + argc};
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i)
        arguments.push_back(utf8(words[i], static_cast<int>(wcslen(words[i]))));
    ::LocalFree(words);
    return arguments;
}

void WriteOutput(const std::string& text) {
    write(STD_OUTPUT_HANDLE, stdout, text);
}

void WriteError(const std::string& text) {
    write(STD_ERROR_HANDLE, stderr, text);
}

bool ErrorIsTerminal() {
    return isConsole(::GetStdHandle(STD_ERROR_HANDLE));
}

bool ReadStandardInput(std::string& text) {
    const HANDLE handle = ::GetStdHandle(STD_INPUT_HANDLE);
    if (isConsole(handle)) {
        // Typed: characters, whatever the console's code page, which become UTF-8.
        // Ctrl-Z ends it, as the console's own programs take it.
        wchar_t buffer[4096];
        DWORD n = 0;
        while (::ReadConsoleW(handle, buffer, static_cast<DWORD>(std::size(buffer)), &n, nullptr) &&
               n > 0) {
            const wchar_t* end = std::find(buffer, buffer + n, L'\x1a');
            text += utf8(buffer, static_cast<int>(end - buffer));
            if (end != buffer + n)
                break;
        }
        return true;
    }
    // A file or a pipe: its bytes, as they are; text mode would turn CR LF into LF and end at
    // the first Ctrl-Z.
    ::_setmode(::_fileno(stdin), _O_BINARY);
    char buffer[1 << 16];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0)
        text.append(buffer, n);
    return std::ferror(stdin) == 0;
}

} // namespace tl::tools
