/*
 * Keeps the added pieces in the order they were added and copies each one, clipped to the
 * requested window, over the buffer; a later piece wins because it is copied last.
 */
#include "flv/overlay.h"

#include <algorithm>

namespace tl::flv {

void Overlay::add(std::uint64_t pos, Bytes bytes) {
    pieces_.emplace_back(pos, std::move(bytes));
}

void Overlay::apply(std::uint64_t pos, std::uint8_t* out, std::size_t len) const {
    const std::uint64_t end = pos + len;
    for (const auto& [at, bytes] : pieces_) {
        // Example: a 5-byte piece at 10, read with pos 12 and len 10, gives from 12 and to 15, so
        // its bytes 2 to 4 go to out[0..3).
        const std::uint64_t from = std::max(at, pos);
        const std::uint64_t to = std::min(at + bytes.size(), end);
        if (from < to)
            std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(from - at), to - from,
                        out + (from - pos));
    }
}

} // namespace tl::flv
