/*
 * Checks copy()'s arguments and hands only non-empty ranges to append().
 */
#include "flv/tag_output.h"

#include <stdexcept>

namespace tl::flv {

void TagOutput::copy(InputFile& from, std::uint64_t pos, std::uint64_t len,
                     std::span<const std::uint8_t> head) {
    // A head longer than the range would replace bytes past its end.
    if (head.size() > kMaxHead || head.size() > len)
        throw std::logic_error("a copied range's new head is longer than allowed");
    if (len > 0)
        append(from, pos, len, head);
}

} // namespace tl::flv
