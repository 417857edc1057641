#pragma once

#include "flv/byte_io.h"
#include "flv/input_file.h"

#include <cstdint>
#include <span>

namespace tl::flv {

// Where a TagWriter's bytes go, in order: a file, or a record of what to write into one.
class TagOutput {
public:
    virtual ~TagOutput() = default;
    virtual std::uint64_t position() const = 0;
    virtual void write(const std::uint8_t* data, std::size_t len) = 0;
    void write(const Bytes& data) { write(data.data(), data.size()); }
    // Appends the bytes [pos, pos + len) of `from`, which must lie in it, with the first of them
    // replaced by `head` (at most kMaxHead bytes).
    void copy(InputFile& from, std::uint64_t pos, std::uint64_t len,
              std::span<const std::uint8_t> head = {});
    static constexpr std::size_t kMaxHead = 16;

protected:
    // copy() with its arguments checked and len > 0.
    virtual void append(InputFile& from, std::uint64_t pos, std::uint64_t len,
                        std::span<const std::uint8_t> head) = 0;
};

} // namespace tl::flv
