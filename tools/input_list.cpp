/*
 * Turns a list of input names, read from a file or from standard input, into paths. ReadInputList
 * gathers the raw bytes and hands them to ParseInputList, which splits them into lines and drops
 * blank ones. Every failure, whether in reading or in parsing, becomes a flv::Error with code
 * CannotRead that names the list, and a list that yields no names becomes NoInputs.
 */
#include "tools/input_list.h"

#include "flv/error.h"
#include "tools/console.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace tl::tools {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool blank(std::string_view line) {
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

[[noreturn]] void failReading(const std::filesystem::path& list, std::string reason) {
    throw flv::Error({.code = flv::Code::CannotRead, .path = list, .reason = std::move(reason)});
}

} // namespace

std::vector<std::filesystem::path> ParseInputList(std::string_view text,
                                                  const std::filesystem::path& list) {
    if (text.starts_with(kByteOrderMark))
        text.remove_prefix(kByteOrderMark.size());
    std::vector<std::filesystem::path> paths;
    std::size_t number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Drops the line and its newline; a last line without a newline takes the rest, so "a\nb"
        // gives two lines and "a\n" gives one.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Counted before blank lines are skipped, so an error names the line's place in the file.
        ++number;
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (blank(line))
            continue;
        try {
            // When the path type cannot convert these bytes it throws; that becomes CannotRead
            // with the 1-based line number.
            paths.emplace_back(std::u8string(line.begin(), line.end()));
        } catch (const std::exception&) {
            failReading(list, "line " + std::to_string(number) + " is not UTF-8 text");
        }
    }
    return paths;
}

std::vector<std::filesystem::path> ReadInputList(const std::filesystem::path& list) {
    const bool standardInput = list == "-";
    const std::filesystem::path named = standardInput ? "standard input" : list;
    std::string text;
    // Cleared so that a value left by an earlier call is not reported as this failure's reason;
    // when nothing sets it, a fixed reason is used instead.
    errno = 0;
    if (standardInput) {
        if (!ReadStandardInput(text))
            failReading(named, std::strerror(errno));
    } else {
        std::error_code ec;
        // Checked before opening, so a folder gets its own reason; an error from the check is
        // swallowed, and the list is then opened as usual.
        if (std::filesystem::is_directory(list, ec))
            failReading(named, "it is a folder");
        std::ifstream in(list, std::ios::binary);
        if (!in)
            failReading(named, errno ? std::strerror(errno) : "cannot open it");
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad())
            failReading(named, errno ? std::strerror(errno) : "a read failed");
    }
    auto paths = ParseInputList(text, named);
    // A list of only blank lines ends up empty here too.
    if (paths.empty())
        throw flv::Error({.code = flv::Code::NoInputs, .path = named});
    return paths;
}

} // namespace tl::tools
