#pragma once

#include "flv/copy_range.h"

#include <cstdint>
#include <functional>
#include <span>

namespace tl::flv {

// Where a block goes: write(position in the output, its bytes); throws on failure.
using BlockWrite = std::function<void(std::uint64_t, std::span<const std::uint8_t>)>;

// Copies `range` to the output from `at` on, in blocks the size of each buffer, by two workers
// (this thread and one more) that take turns: while one writes its block, the other reads the
// next into its own buffer. Each block is read and written by the same processor, so nothing
// crosses between caches, and the blocks still reach the output in order, one write each. The
// first failure of either worker is thrown once both have stopped. Where the system gives no
// second thread, this one copies every block.
void copyInTurns(const CopyRange& range, std::uint64_t at, std::span<std::uint8_t> firstBuffer,
                 std::span<std::uint8_t> secondBuffer, const BlockWrite& write);

} // namespace tl::flv
