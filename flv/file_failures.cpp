#include "flv/file_failures.h"

namespace tl::flv::detail {

void failReading(const std::filesystem::path& path, const std::string& reason) {
    throw Error("cannot read " + quoted(path) + ": " + reason);
}

void failChanged(const std::filesystem::path& path) {
    throw Error(quoted(path) + " changed while it was read");
}

namespace {

std::string kindOf(std::filesystem::file_type type) {
    using std::filesystem::file_type;
    switch (type) {
    case file_type::directory:
        return "a folder";
    case file_type::fifo:
        return "a named pipe";
    case file_type::character:
        return "a character device";
    case file_type::block:
        return "a block device";
    case file_type::socket:
        return "a socket";
    default:
        return "a special file";
    }
}

} // namespace

std::string notRegular(std::filesystem::file_type type) {
    return "not a regular file but " + kindOf(type);
}

} // namespace tl::flv::detail
