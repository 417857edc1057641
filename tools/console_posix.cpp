#include "tools/console.h"

#include <cstdio>
#include <unistd.h>

namespace tl::tools {

// Names are bytes here, shown as UTF-8 by every terminal the program is likely to meet.
std::vector<std::string> Arguments(int argc, char** argv) {
    return {argv, argv + argc};
}

namespace {

void write(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

} // namespace

void WriteOutput(const std::string& text) {
    write(stdout, text);
}

void WriteError(const std::string& text) {
    write(stderr, text);
}

bool ErrorIsTerminal() {
    return ::isatty(::fileno(stderr)) != 0;
}

bool ReadStandardInput(std::string& text) {
    char buffer[1 << 16];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0)
        text.append(buffer, n);
    return std::ferror(stdin) == 0;
}

} // namespace tl::tools
