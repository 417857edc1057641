#include "diagnostics.h"
#include "flv/reader.h"
#include "flv_builder.h"

#include <gtest/gtest.h>

namespace tl::flv {
namespace {

using test::FlvBuilder;
using test::TempDir;

// The place in its call's inputs that the file read is given; its diagnostics repeat it.
constexpr std::size_t kInput = 2;

struct ReadResult {
    std::vector<std::uint32_t> times;
    std::vector<std::uint64_t> positions;
    std::vector<Bytes> prefixes; // the first bytes of each body, as a scan sees them
    std::uint64_t dropped = 0;
    std::vector<Diagnostic> warnings;
};

ReadResult readAll(const std::filesystem::path& path, std::size_t window) {
    ReadResult result;
    InputFile file(path, window, kInput);
    TagReader reader(file, [&](const Diagnostic& w) { result.warnings.push_back(w); });
    Tag tag;
    while (reader.next(tag)) {
        result.times.push_back(tag.header.timestamp);
        result.positions.push_back(tag.position);
        const auto prefix = reader.bodyPrefix(tag, std::min<std::size_t>(window, 64));
        result.prefixes.emplace_back(prefix.begin(), prefix.end());
    }
    result.dropped = reader.droppedBytes();
    return result;
}

ReadResult readAll(const Bytes& bytes, std::size_t window = 4096) {
    TempDir dir;
    const auto path = dir / "in.flv";
    test::writeFile(path, bytes);
    return readAll(path, window);
}

Bytes threeTags() {
    return FlvBuilder().avcConfig(0).avcFrame(40, true, 300).aacFrame(50).bytes();
}

TEST(TagReader, ReadsEveryTagOfAWellFormedFile) {
    const auto r = readAll(threeTags());
    EXPECT_EQ(r.times, (std::vector<std::uint32_t>{0, 40, 50}));
    EXPECT_EQ(r.dropped, 0u);
    EXPECT_TRUE(r.warnings.empty());
}

TEST(TagReader, HonoursADataOffsetPastTheHeader) {
    Bytes bytes = threeTags();
    bytes[8] = 9 + 7; // seven extra header bytes
    bytes.insert(bytes.begin() + 9, 7, 0xEE);
    EXPECT_EQ(readAll(bytes).times, (std::vector<std::uint32_t>{0, 40, 50}));
}

TEST(TagReader, ExtendedTimestampByteIsTheHighByte) {
    const auto r = readAll(FlvBuilder().aacFrame(0x12345678).bytes());
    EXPECT_EQ(r.times, (std::vector<std::uint32_t>{0x12345678}));
}

TEST(TagReader, TakesAnUnknownKindOfTagOnlyWithAMatchingTrailer) {
    Bytes bytes = FlvBuilder().tag(static_cast<TagType>(15), 3, {1, 2, 3}).aacFrame(7).bytes();
    EXPECT_EQ(readAll(bytes).times, (std::vector<std::uint32_t>{3, 7}));
    bytes[13 + 11 + 3 + 3] ^= 1; // its trailer no longer matches: damage, not a tag
    const auto r = readAll(bytes);
    EXPECT_EQ(r.times, (std::vector<std::uint32_t>{7}));
    EXPECT_EQ(r.dropped, 11u + 3 + 4);
}

TEST(TagReader, PassesZeroSizeTags) {
    const auto r = readAll(FlvBuilder().tag(TagType::Video, 5, {}).aacFrame(7).bytes());
    EXPECT_EQ(r.times, (std::vector<std::uint32_t>{5, 7}));
}

TEST(TagReader, CutsACutOffLastTagAndSaysHowMuch) {
    const std::size_t whole = threeTags().size();
    Bytes bytes = FlvBuilder(threeTags()).avcFrame(80, false, 500).bytes();
    bytes.resize(whole + 200); // the fourth tag broke off after 200 bytes
    const auto r = readAll(bytes);
    EXPECT_EQ(r.times, (std::vector<std::uint32_t>{0, 40, 50}));
    EXPECT_EQ(r.dropped, 200u);
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_EQ(r.warnings[0].code, Code::CutOffTail);
    EXPECT_EQ(r.warnings[0].input, kInput);
    EXPECT_EQ(r.warnings[0].offset, whole);
    EXPECT_EQ(r.warnings[0].count, 200u);
    EXPECT_EQ(r.warnings[0].path.filename(), "in.flv");
}

TEST(TagReader, StepsOverGarbageToTheNextTrustworthyTag) {
    Bytes bytes = FlvBuilder().avcConfig(0).avcFrame(40, true, 300).bytes();
    const std::size_t damageAt = bytes.size();
    // Garbage that even starts like a tag: a video type byte and a size past the end.
    Bytes garbage(123, 0x09);
    bytes.insert(bytes.end(), garbage.begin(), garbage.end());
    const Bytes rest = FlvBuilder().aacFrame(50).avcFrame(80, false, 5000).bytes();
    bytes.insert(bytes.end(), rest.begin() + 13, rest.end());
    for (std::size_t window : {std::size_t{64}, std::size_t{4096}, std::size_t{1} << 20}) {
        const auto r = readAll(bytes, window);
        EXPECT_EQ(r.times, (std::vector<std::uint32_t>{0, 40, 50, 80})) << window;
        EXPECT_EQ(r.dropped, 123u);
        ASSERT_EQ(r.warnings.size(), 1u);
        EXPECT_EQ(r.warnings[0].code, Code::DamagedBytes);
        EXPECT_EQ(r.warnings[0].input, kInput);
        EXPECT_EQ(r.warnings[0].offset, damageAt);
        EXPECT_EQ(r.warnings[0].count, 123u);
    }
}

// Damage where the next good tag is close by: each case must keep every tag that is whole.
TEST(TagReader, KeepsTheTagsRightAfterDamage) {
    const auto start = FlvBuilder().avcConfig(0).avcFrame(40, true, 40).bytes();
    const auto rest = FlvBuilder().aacFrame(50).avcFrame(80, false).aacFrame(90).bytes();
    const Bytes tail(rest.begin() + 13, rest.end());
    const std::size_t secondTag = 13 + 11 + 9 + 4;

    // Five stray bytes: the tag after them starts well within one header's length.
    Bytes garbage = start;
    garbage.insert(garbage.end(), 5, 0xEE);
    garbage.insert(garbage.end(), tail.begin(), tail.end());

    // A size field that swallows the next tag and part of the one after: its PreviousTagSize
    // does not match and what follows is no tag, so the size is a lie and the tag is dropped.
    Bytes inflated = start;
    inflated.insert(inflated.end(), tail.begin(), tail.end());
    const std::uint32_t aacTag = 11 + 20 + 4;
    storeU24(&inflated[secondTag + 1], 40 + aacTag + 7);

    struct Case {
        const char* name;
        Bytes bytes;
        std::vector<std::uint32_t> times;
        std::uint64_t dropped;
    };
    const Case cases[] = {
        {"five garbage bytes", garbage, {0, 40, 50, 80, 90}, 5},
        {"inflated size", inflated, {0, 50, 80, 90}, 11 + 40 + 4},
    };
    for (const Case& c : cases) {
        const auto r = readAll(c.bytes);
        EXPECT_EQ(r.times, c.times) << c.name;
        EXPECT_EQ(r.dropped, c.dropped) << c.name;
    }
}

TEST(TagReader, ToleratesPreviousTagSizesCountedDifferently) {
    Bytes bytes = threeTags();
    // Rewrite every trailer as body size only, as some writers do.
    std::size_t pos = 13;
    while (pos < bytes.size()) {
        const std::uint32_t size = loadU24(&bytes[pos + 1]);
        storeU32(&bytes[pos + 11 + size], size);
        pos += 11 + size + 4;
    }
    const auto r = readAll(bytes);
    EXPECT_EQ(r.times, (std::vector<std::uint32_t>{0, 40, 50}));
    EXPECT_EQ(r.dropped, 0u);
    ASSERT_EQ(r.warnings.size(), 1u) << "one warning per file, not per tag";
    EXPECT_EQ(r.warnings[0].code, Code::TagSizesRewritten);
    EXPECT_EQ(r.warnings[0].offset, 13u) << "the first tag's";
}

// A body whose every byte tells where in it it stands.
Bytes numbered(std::size_t size) {
    Bytes body(size);
    for (std::size_t i = 0; i < size; ++i)
        body[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return body;
}

// Runs of small tags, which reads grow to cover in one, between bodies long enough to be jumped,
// with damage, trailers counted differently and a cut-off tail among them.
Bytes tagsNearAndFar() {
    FlvBuilder builder;
    builder.avcConfig(0);
    std::uint32_t time = 1;
    const auto run = [&](int count) {
        for (int i = 0; i < count; ++i, ++time)
            builder.aacFrame(time, 2 + time % 9);
    };
    run(40);
    builder.tag(TagType::Video, time++, numbered(20000));
    run(7);
    builder.tag(TagType::Video, time++, numbered(300));
    Bytes bytes = builder.bytes();
    bytes.insert(bytes.end(), 37, 0x09); // damage that starts like a video tag
    builder = FlvBuilder(bytes);
    run(30);
    builder.tag(TagType::Video, time++, numbered(9000));
    const std::size_t rewritten = builder.bytes().size();
    run(5);
    bytes = builder.bytes();
    storeU32(&bytes[rewritten - 4], 9000); // one trailer counts the body only
    bytes.insert(bytes.end(), 5, 0xEE);    // stray bytes right before the next tag
    builder = FlvBuilder(bytes);
    run(20);
    builder.tag(TagType::Video, time++, numbered(3000));
    bytes = builder.bytes();
    bytes.resize(bytes.size() - 1000); // its last bytes broke off
    return bytes;
}

// Wherever the reads of the file begin and end (a header, a trailer, a body's first bytes or the
// damage across the end of one), the scan finds the same tags and says the same.
TEST(TagReader, ReadsTheSameWhereverItsReadsEnd) {
    const Bytes bytes = tagsNearAndFar();
    TempDir dir;
    const auto path = dir / "in.flv";
    test::writeFile(path, bytes);
    const ReadResult whole = readAll(path, bytes.size());
    ASSERT_EQ(whole.times.size(), 1u + 40 + 1 + 7 + 1 + 30 + 1 + 5 + 20);
    ASSERT_EQ(whole.warnings.size(), 4u); // damage, a rewritten trailer, stray bytes, a cut tail
    std::vector<std::size_t> windows;
    for (std::size_t window = 1; window <= 160; ++window)
        windows.push_back(window);
    windows.insert(windows.end(), {1000, 1024, 4096, 65536});
    for (const std::size_t window : windows) {
        SCOPED_TRACE(window);
        const ReadResult r = readAll(path, window);
        EXPECT_EQ(r.times, whole.times);
        EXPECT_EQ(r.positions, whole.positions);
        const auto shorter = [&](const Bytes& prefix) {
            return Bytes(prefix.begin(),
                         prefix.begin() + static_cast<std::ptrdiff_t>(
                                              std::min<std::size_t>(prefix.size(), window)));
        };
        ASSERT_EQ(r.prefixes.size(), whole.prefixes.size());
        for (std::size_t i = 0; i < r.prefixes.size(); ++i)
            ASSERT_EQ(r.prefixes[i], shorter(whole.prefixes[i])) << "tag " << i;
        EXPECT_EQ(r.dropped, whole.dropped);
        ASSERT_EQ(r.warnings.size(), whole.warnings.size());
        for (std::size_t i = 0; i < r.warnings.size(); ++i) {
            EXPECT_EQ(r.warnings[i].code, whole.warnings[i].code);
            EXPECT_EQ(r.warnings[i].offset, whole.warnings[i].offset);
            EXPECT_EQ(r.warnings[i].count, whole.warnings[i].count);
        }
    }
}

// The reads have grown long over the small tags when the file is cut short under the reader:
// whatever is still held in memory, the scan must not take the new end for the file's own.
TEST(TagReader, AFileShortenedWhileItIsScannedIsAnError) {
    FlvBuilder builder;
    for (std::uint32_t time = 0; time < 60000; ++time)
        builder.aacFrame(time, 30);
    const Bytes bytes = builder.bytes();
    constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
    for (const std::uint64_t cut : {std::uint64_t{200000}, kMiB + 5, 2 * kMiB, bytes.size() - 3}) {
        SCOPED_TRACE(cut);
        TempDir dir;
        const auto path = dir / "in.flv";
        test::writeFile(path, bytes);
        InputFile file(path, 64, kInput);
        std::vector<Diagnostic> warnings;
        TagReader reader(file, [&](const Diagnostic& w) { warnings.push_back(w); });
        Tag tag;
        while (reader.next(tag) && tag.position < 100000) {
        }
        std::filesystem::resize_file(path, cut);
        const Diagnostic changed = test::expectFailure(
            [&] {
                while (reader.next(tag)) {
                }
            },
            Code::InputChanged);
        EXPECT_EQ(changed.input, kInput);
        EXPECT_TRUE(warnings.empty()) << "no tail was cut off: the file changed";
    }
}

TEST(TagReader, RefusesFilesThatAreNotFlvNamingThem) {
    struct Case {
        Bytes bytes;
        Code code;
    };
    const Case cases[] = {{{}, Code::Empty},
                          {{'h', 'e', 'l', 'l', 'o'}, Code::NotFlv},
                          {{'F', 'L', 'V', 1, 5, 0, 0, 0, 3}, Code::NotFlv}};
    for (const Case& c : cases) {
        const Diagnostic refused = test::expectFailure([&] { readAll(c.bytes); }, c.code);
        EXPECT_EQ(refused.input, kInput);
        EXPECT_EQ(refused.path.filename(), "in.flv");
    }
}

TEST(TagReader, AHeaderAloneHoldsNoTags) {
    const auto r = readAll(FlvBuilder().bytes());
    EXPECT_TRUE(r.times.empty());
    EXPECT_EQ(r.dropped, 0u);
}

} // namespace
} // namespace tl::flv
