#include "diagnostics.h"
#include "flv/input_file.h"
#include "flv/output_file.h"
#include "flv/writer.h"
#include "flv_builder.h"

#include <gtest/gtest.h>

namespace tl::flv {
namespace {

using test::TempDir;

// A tag as an input may hold it: its header, its body and the PreviousTagSize after it, which
// some writers get wrong and a cut-off file may lack.
struct StoredTag {
    TagHeader header;
    Bytes body;
    std::optional<std::uint32_t> trailer; // empty: the file ends after the body
};

Bytes serialize(const StoredTag& tag) {
    Bytes bytes(TagHeader::kSize);
    tag.header.serialize(bytes.data());
    bytes.insert(bytes.end(), tag.body.begin(), tag.body.end());
    if (tag.trailer)
        appendU32(bytes, *tag.trailer);
    return bytes;
}

TagHeader header(TagType type, std::uint32_t time, std::uint32_t size, std::uint32_t stream = 0) {
    TagHeader h;
    h.type = static_cast<std::uint8_t>(type);
    h.timestamp = time;
    h.dataSize = size;
    h.streamId = stream;
    return h;
}

// Copying a tag from its input gives the bytes that writing its header and body gives.
TEST(TagWriter, ACopiedTagIsTheTagItsNewHeaderDescribes) {
    const Bytes small(300, 0xA5);
    Bytes large(100000);
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<std::uint8_t>(i * 7);
    const std::uint32_t right = TagHeader::kSize + 300;
    const struct {
        const char* what;
        StoredTag stored;
        std::uint32_t newTime;
    } cases[] = {
        {"unchanged", {header(TagType::Audio, 40, 300), small, right}, 40},
        {"moved in time", {header(TagType::Video, 40, 300), small, right}, 1040},
        {"past 24 bits", {header(TagType::Video, 5, 300), small, right}, 0x01234567},
        {"large and unchanged", {header(TagType::Video, 80, 100000), large, 100011}, 80},
        {"large and moved", {header(TagType::Video, 80, 100000), large, 100011}, 90},
        {"a stream id", {header(TagType::Audio, 60, 300, 7), small, right}, 60},
        {"a wrong trailer", {header(TagType::Audio, 70, 300), small, right + 4}, 70},
        {"moved, wrong trailer", {header(TagType::Audio, 70, 300), small, 0}, 75},
        {"no trailer", {header(TagType::Audio, 90, 300), small, std::nullopt}, 95},
    };
    // One input and one output for all, so that tags follow on from each other as in a join.
    TempDir dir;
    Bytes input;
    std::vector<std::uint64_t> positions;
    for (const auto& c : cases) {
        positions.push_back(input.size());
        const Bytes bytes = serialize(c.stored);
        input.insert(input.end(), bytes.begin(), bytes.end());
    }
    // Only the last tag may lack its trailer; the others are checked one file each.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        const bool last = i + 1 == std::size(cases);
        test::writeFile(dir / "in.flv", last ? input : Bytes(input.begin(), input.end() - 1));
        InputFile in(dir / "in.flv", 1024);
        std::filesystem::remove(dir / "copied.flv");
        std::filesystem::remove(dir / "written.flv");
        OutputFile copied(dir / "copied.flv", OutputFile::Mode::CreateNew);
        OutputFile written(dir / "written.flv", OutputFile::Mode::CreateNew);
        TagWriter copier(copied, dir / "copied.flv");
        TagWriter writer(written, dir / "written.flv");
        for (std::size_t j = 0; j <= i; ++j) {
            TagHeader out = cases[j].stored.header;
            out.timestamp = cases[j].newTime;
            in.view(positions[j], TagHeader::kSize);
            copier.copyTag(out, in, positions[j]);
            writer.writeTag(out, cases[j].stored.body);
        }
        copied.close();
        written.close();
        EXPECT_EQ(test::readFile(dir / "copied.flv"), test::readFile(dir / "written.flv"));
    }
}

// A tag's size field has 24 bits: a larger body would wrap it and leave a file that reads as
// garbage from there on. The writer refuses it, naming the file, and writes nothing of it.
TEST(TagWriter, RefusesATagLargerThanFlvAllows) {
    TempDir dir;
    const auto path = dir / "out.part";
    OutputFile file(path, OutputFile::Mode::CreateNew);
    TagWriter writer(file, dir / "out.flv");
    const Bytes body(TagHeader::kMaxDataSize + 1);
    const Diagnostic refused = test::expectFailure(
        [&] { writer.writeTag(header(TagType::Script, 0, 0), body); }, Code::TagTooLarge);
    EXPECT_TRUE(refused.output);
    EXPECT_EQ(refused.path, dir / "out.flv");
    EXPECT_EQ(refused.count, body.size());
    EXPECT_EQ(writer.position(), 0u);
}

} // namespace
} // namespace tl::flv
