#pragma once

#include "flv/byte_io.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace tl::flv {

// Bytes read in place of a file's own, at places of their own: what an interrupted append
// overwrote, as its undo record saved them, so the file reads as it was before.
class Overlay {
public:
    // `bytes` stand at `pos`, over whatever was put there before.
    void add(std::uint64_t pos, Bytes bytes);
    // Puts the bytes that stand in [pos, pos + len) over `out`, which holds the file's own.
    void apply(std::uint64_t pos, std::uint8_t* out, std::size_t len) const;

private:
    std::vector<std::pair<std::uint64_t, Bytes>> pieces_; // later ones over earlier ones
};

} // namespace tl::flv
