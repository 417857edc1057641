/*
 * Records a join's output as pieces tagged by input: literal bytes, or CopyRanges of an input's
 * bytes. Every write or append first weighs its memory through hold. Past the limit the record
 * drops everything and stops recording, yet still counts the position. replay writes one input's
 * pieces in order, reopening each range on the file it is given.
 */
#include "flv/copy_record.h"

#include <stdexcept>
#include <utility>

namespace tl::flv {

void CopyRecord::beginInput(std::size_t index) {
    closeRange();
    input_ = index;
}

void CopyRecord::hold(std::size_t bytes) {
    if (!complete_)
        return;
    // Once over the limit the record empties, and it stays incomplete: every later call returns
    // early here.
    held_ += bytes;
    if (held_ <= limit_)
        return;
    complete_ = false;
    held_ = 0;
    std::vector<Piece>().swap(pieces_);
    open_ = CopyRange{};
}

void CopyRecord::closeRange() {
    if (open_.size() == 0)
        return;
    // A stored range keeps no open file until replay hands it one.
    open_.readFrom(nullptr);
    hold(sizeof(Piece) + open_.footprint());
    if (complete_)
        pieces_.push_back({input_, {}, std::exchange(open_, CopyRange{})});
}

void CopyRecord::write(const std::uint8_t* data, std::size_t len) {
    position_ += len;
    if (len == 0)
        return;
    closeRange();
    // Consecutive writes for the same input grow one bytes piece, which is charged only once for
    // its Piece.
    const bool joins =
        !pieces_.empty() && pieces_.back().range.size() == 0 && pieces_.back().input == input_;
    hold(len + (joins ? 0 : sizeof(Piece)));
    if (!complete_)
        return;
    if (!joins)
        pieces_.push_back({input_, {}, {}});
    pieces_.back().bytes.insert(pieces_.back().bytes.end(), data, data + len);
}

void CopyRecord::append(InputFile& from, std::uint64_t pos, std::uint64_t len,
                        std::span<const std::uint8_t> head) {
    position_ += len;
    if (!complete_)
        return;
    if (!open_.continues(from, pos)) {
        closeRange();
        open_ = CopyRange(from, pos);
    }
    open_.extend(len, head);
}

void CopyRecord::replay(std::size_t index, const InputFile& from, OutputFile& out,
                        const std::function<void(std::uint64_t)>& progress) {
    closeRange();
    if (!complete_)
        throw std::logic_error("replay of a record that outgrew its limit");
    // replayed_ persists between calls, so each call resumes where the last stopped; the first
    // piece of another input ends this one.
    for (; replayed_ < pieces_.size() && pieces_[replayed_].input == index; ++replayed_) {
        Piece piece = std::move(pieces_[replayed_]); // its memory goes as soon as it is written
        if (piece.range.size() == 0) {
            out.write(piece.bytes);
            continue;
        }
        piece.range.readFrom(&from);
        const std::uint64_t end = piece.range.position() + piece.range.size();
        out.copy(std::move(piece.range));
        // Reports the position in the input where this range ended.
        progress(end);
    }
}

} // namespace tl::flv
