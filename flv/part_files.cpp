#include "flv/part_files.h"

#include "flv/file_os.h"
#include "flv/native_file.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <system_error>
#include <type_traits>

namespace tl::flv::detail {

namespace {

using Name = std::filesystem::path::string_type;

// The name's characters as the system holds them, so that no name needs converting: what a
// name looks like in another encoding does not matter, only that one name gives one tag.
std::uint32_t tagOf(const std::filesystem::path& target) {
    std::uint32_t hash = 0x811c9dc5u; // FNV-1a
    const std::filesystem::path name = target.filename();
    for (auto c : name.native()) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<decltype(c)>(c - 'A' + 'a');
        const auto unit = static_cast<std::make_unsigned_t<decltype(c)>>(c);
        for (std::size_t byte = 0; byte < sizeof unit; ++byte)
            hash = (hash ^ ((unit >> (8 * byte)) & 0xFFu)) * 0x01000193u;
    }
    return hash;
}

std::filesystem::path partName(std::uint32_t tag, std::uint32_t id) {
    char name[32];
    std::snprintf(name, sizeof name, ".tl-%08x-%08x.part", static_cast<unsigned>(tag),
                  static_cast<unsigned>(id));
    return name;
}

bool isHex(Name::value_type c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// Whether `name` is that of a part file whose tag is `tag`: the name of part file 0 with another
// id.
bool isPartFile(const Name& name, const Name& part0) {
    constexpr std::size_t kId = 13; // where the id starts: after ".tl-", the tag and "-"
    constexpr std::size_t kIdDigits = 8;
    return name.size() == part0.size() &&
           std::equal(name.begin(), name.begin() + kId, part0.begin()) &&
           std::all_of(name.begin() + kId, name.begin() + kId + kIdDigits, isHex) &&
           std::equal(name.begin() + kId + kIdDigits, name.end(), part0.begin() + kId + kIdDigits);
}

} // namespace

std::filesystem::path realTarget(const std::filesystem::path& target) {
    // A chain longer than the system follows is left as it is: creating the file then fails,
    // saying why.
    constexpr int kMaxLinks = 40;
    std::filesystem::path path = target;
    for (int hop = 0; hop < kMaxLinks; ++hop) {
        std::error_code ec;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec)))
            return path;
        const std::filesystem::path next = std::filesystem::read_symlink(path, ec);
        if (ec)
            return path;
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return target;
}

std::filesystem::path partFileName(const std::filesystem::path& target, std::uint32_t id) {
    return target.parent_path() / partName(tagOf(target), id);
}

std::vector<std::filesystem::path> partFilesOf(const std::filesystem::path& target) {
    std::vector<std::filesystem::path> parts;
    const Name part0 = partName(tagOf(target), 0).native();
    std::error_code ec;
    const std::filesystem::path folder =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec))
        if (isPartFile(it->path().filename().native(), part0) && it->is_regular_file(ec))
            parts.push_back(it->path());
    return parts;
}

bool rewriteUnderWay(const std::filesystem::path& target) {
    const auto parts = partFilesOf(realTarget(target));
    return std::any_of(parts.begin(), parts.end(), [](const std::filesystem::path& path) {
        const NativeFile part(os::openToLock(path));
        return part && os::lock(part.get(), false) != os::Lock::Taken;
    });
}

} // namespace tl::flv::detail
