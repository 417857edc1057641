#include "flv/part_files.h"

#include "flv/file_os.h"
#include "flv/native_file.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>

namespace tl::flv::detail {

std::filesystem::path partFileName(const std::filesystem::path& target, std::uint32_t id) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%08x.part", static_cast<unsigned>(id));
    std::filesystem::path path = target;
    path += suffix;
    return path;
}

namespace {

bool isPartFileOf(const std::filesystem::path& candidate, const std::filesystem::path& target) {
    const std::string name = candidate.filename().string();
    const std::string stem = target.filename().string() + ".";
    constexpr std::size_t kDigits = 8;
    const std::string_view part = ".part";
    if (name.size() != stem.size() + kDigits + part.size() || !name.starts_with(stem) ||
        !name.ends_with(part))
        return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(stem.size()),
                       name.end() - static_cast<std::ptrdiff_t>(part.size()),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

} // namespace

std::vector<std::filesystem::path> partFilesOf(const std::filesystem::path& target) {
    std::vector<std::filesystem::path> parts;
    std::error_code ec;
    const std::filesystem::path folder =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec))
        if (isPartFileOf(it->path(), target) && it->is_regular_file(ec))
            parts.push_back(it->path());
    return parts;
}

bool rewriteUnderWay(const std::filesystem::path& target) {
    const auto parts = partFilesOf(target);
    return std::any_of(parts.begin(), parts.end(), [](const std::filesystem::path& path) {
        const NativeFile part(os::openToLock(path));
        return part && !os::lockExclusive(part.get());
    });
}

} // namespace tl::flv::detail
