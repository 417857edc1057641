#include "flv/copy_record.h"
#include "flv_builder.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace tl::flv {
namespace {

using test::TempDir;

Bytes numbered(std::size_t size, std::uint8_t seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + seed + (i >> 8));
    return bytes;
}

// Records what a join of two inputs writes, and the bytes that should come out of it.
struct Recording {
    explicit Recording(std::size_t limit) : record(limit) {
        for (std::size_t i = 0; i < 2; ++i) {
            inputs[i] = numbered(400000, static_cast<std::uint8_t>(i * 101));
            test::writeFile(paths[i], inputs[i]);
        }
    }
    // Starts again, with the same inputs.
    void restart(std::size_t limit) {
        record = CopyRecord(limit);
        expected.clear();
    }

    void write(const Bytes& bytes) {
        record.write(bytes);
        expected.insert(expected.end(), bytes.begin(), bytes.end());
    }
    // As a tag's copy does: the bytes around its header read first, then the tag with a new one.
    void copy(InputFile& in, std::size_t input, std::uint64_t pos, std::uint64_t len,
              std::size_t headLen) {
        in.view(pos, 1);
        const Bytes head(headLen, static_cast<std::uint8_t>(0xA0 + (pos & 0x1F)));
        record.copy(in, pos, len, head);
        expected.insert(expected.end(), head.begin(), head.end());
        const auto from = inputs[input].begin() + static_cast<std::ptrdiff_t>(pos);
        expected.insert(expected.end(), from + static_cast<std::ptrdiff_t>(headLen),
                        from + static_cast<std::ptrdiff_t>(len));
    }
    // A tag of our own, tags of many sizes with new headers or their own, one further back.
    void recordInput(std::size_t i) {
        record.beginInput(i);
        InputFile in(paths[i], 1024);
        write({static_cast<std::uint8_t>(i), 2, 3});
        std::uint64_t pos = 13;
        for (const std::uint64_t len : {400, 36000, 380, 390, 11, 150000, 4200, 20})
            for (const std::size_t head : {11, 0}) {
                copy(in, i, pos, len, std::min<std::uint64_t>(head, len));
                pos += len;
            }
        copy(in, i, 100, 5000, 11); // a range of its own
        write({9});
    }

    TempDir dir;
    std::filesystem::path paths[2] = {dir / "a.flv", dir / "b.flv"};
    Bytes inputs[2];
    CopyRecord record;
    Bytes expected;
};

TEST(CopyRecord, ReplayedWithTheInputsOpenedAgainItWritesWhatItWasGiven) {
    Recording r(std::size_t{1} << 20);
    r.recordInput(0);
    r.recordInput(1);
    EXPECT_EQ(r.record.position(), r.expected.size());
    ASSERT_TRUE(r.record.complete());
    const auto out = r.dir / "out.flv";
    std::vector<std::uint64_t> reached;
    {
        OutputFile file(out, OutputFile::Mode::CreateNew);
        for (std::size_t i = 0; i < 2; ++i) {
            const InputFile in(r.paths[i], 1024);
            r.record.replay(i, in, file, [&](std::uint64_t pos) { reached.push_back(pos); });
        }
        file.close();
    }
    EXPECT_EQ(test::readFile(out), r.expected);
    // The end of each range as it goes.
    EXPECT_EQ(reached, (std::vector<std::uint64_t>{382815, 5100, 382815, 5100}));
}

TEST(CopyRecord, PastItsLimitItHoldsNothingAndCannotBeReplayed) {
    // What the record of the first input takes, and of both (the next input closes the last
    // range).
    Recording r(std::size_t{1} << 20);
    r.recordInput(0);
    r.record.beginInput(1);
    const std::size_t first = r.record.footprint();
    r.recordInput(1);
    r.record.beginInput(2);
    const std::size_t both = r.record.footprint();
    ASSERT_TRUE(r.record.complete());
    ASSERT_LT(first, both);

    // Limits that the first input's record exceeds, that it just fits, and that both just miss.
    for (const std::size_t limit : {std::size_t{0}, first - 1, first, both - 1}) {
        SCOPED_TRACE(limit);
        r.restart(limit);
        r.recordInput(0);
        r.record.beginInput(1);
        EXPECT_EQ(r.record.complete(), limit >= first);
        r.recordInput(1);
        r.record.beginInput(2);
        EXPECT_FALSE(r.record.complete());
        EXPECT_EQ(r.record.footprint(), 0u);
        EXPECT_EQ(r.record.position(), r.expected.size()); // still counted, for the plan
        OutputFile file(r.dir / ("out" + std::to_string(limit) + ".flv"),
                        OutputFile::Mode::CreateNew);
        const InputFile in(r.paths[0], 1024);
        EXPECT_THROW(r.record.replay(0, in, file, [](std::uint64_t) {}), std::logic_error);
    }
}

} // namespace
} // namespace tl::flv
