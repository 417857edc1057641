/*
 * Closes the handle a NativeFile holds when it is replaced or reset, and reads a byte range at a
 * fixed position, turning a system failure or a short read into a thrown Error.
 */
#include "flv/native_file.h"

#include "flv/file_failures.h"
#include "flv/file_os.h"

#include <cerrno>

namespace tl::flv::detail {

NativeFile& NativeFile::operator=(NativeFile&& other) noexcept {
    if (this != &other) {
        // The result of closing the old handle is dropped, as a noexcept move cannot report it.
        reset();
        handle_ = std::exchange(other.handle_, kNone);
    }
    return *this;
}

bool NativeFile::reset() {
    // The handle is set to kNone before it is closed, so a second reset closes nothing.
    return handle_ == kNone || os::closeFile(std::exchange(handle_, kNone));
}

void readExactly(const NativeFile& file, const std::filesystem::path& path,
                 std::optional<std::size_t> input, std::uint64_t pos, std::uint8_t* out,
                 std::size_t len) {
    std::size_t got = 0;
    errno = 0;
    if (!os::readAt(file.get(), pos, out, len, got))
        failReading(path, input, pos, os::systemReason());
    // A successful read that returns fewer bytes means the file ends before pos + len.
    if (got < len)
        failChanged(path, input, pos);
}

} // namespace tl::flv::detail
