#pragma once

#include "flv/copy_range.h"
#include "flv/input_file.h"
#include "flv/output_file.h"
#include "flv/tag_output.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace tl::flv {

// What a join writes after its metadata, recorded while the join is planned, so that the
// writing pass reads no tag header again: the ranges of the inputs that go out whole, with the
// new tag headers over their own, and the bytes of tags that do not. It keeps no file open.
// Past `limit` bytes of memory it gives up and holds nothing: the writing pass then reads the
// inputs again, as the append does.
class CopyRecord final : public TagOutput {
public:
    explicit CopyRecord(std::size_t limit) : limit_(limit) {}

    // What follows comes from input number `index`.
    void beginInput(std::size_t index);
    std::uint64_t position() const override { return position_; }
    using TagOutput::write;
    void write(const std::uint8_t* data, std::size_t len) override;

    // Ends the record: the range the last input left open counts against the limit too.
    void finish() { closeRange(); }
    // False once the record outgrew its limit.
    bool complete() const { return complete_; }
    // The memory the closed part of the record takes, as weighed against the limit.
    std::size_t footprint() const { return held_; }
    // Writes what was recorded for input `index` to `out`, reading the ranges from `from`
    // (that input, opened again); calls progress(position in the input) as it goes. Inputs are
    // replayed in order, each once.
    void replay(std::size_t index, const InputFile& from, OutputFile& out,
                const std::function<void(std::uint64_t)>& progress);

private:
    struct Piece {
        std::size_t input = 0;
        Bytes bytes;     // written as they stand, when the range is empty
        CopyRange range; // else copied
    };

    void append(InputFile& from, std::uint64_t pos, std::uint64_t len,
                std::span<const std::uint8_t> head) override;
    void closeRange();
    void hold(std::size_t bytes);

    std::size_t limit_;
    std::size_t held_ = 0;
    bool complete_ = true;
    std::size_t input_ = 0;
    std::uint64_t position_ = 0;
    std::vector<Piece> pieces_;
    std::size_t replayed_ = 0; // pieces written out
    CopyRange open_;           // the range still growing
};

} // namespace tl::flv
