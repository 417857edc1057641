#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>

namespace tl::flv::detail {

// An open file of the operating system, closed when it goes.
class NativeFile {
public:
    NativeFile() = default;
    explicit NativeFile(std::intptr_t handle) : handle_(handle) {}
    ~NativeFile() { reset(); }
    NativeFile(NativeFile&& other) noexcept : handle_(std::exchange(other.handle_, kNone)) {}
    NativeFile& operator=(NativeFile&& other) noexcept;

    explicit operator bool() const { return handle_ != kNone; }
    std::intptr_t get() const { return handle_; }
    // Closes; false when the system reports a failure (a write it could not finish, say).
    bool reset();

    static constexpr std::intptr_t kNone = -1;

private:
    std::intptr_t handle_ = kNone;
};

// Reads the bytes [pos, pos + len) of `file`, which is open as `path` (input number `input` of
// the call, if any); throws Error when the system fails or the file ends before them.
void readExactly(const NativeFile& file, const std::filesystem::path& path,
                 std::optional<std::size_t> input, std::uint64_t pos, std::uint8_t* out,
                 std::size_t len);

} // namespace tl::flv::detail
