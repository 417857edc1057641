/*
 * Checks that avcPictureSize reads the picture size from an H.264 configuration record, using
 * records from x264 that each make the parser skip a different feature of the sequence parameter
 * set. Each record is also cut short at every length and given a shortened SPS length field, and
 * neither may produce a wrong size. Records with a wrong version, no SPS, or an SPS longer than
 * the data are refused.
 */
#include "flv/avc_config.h"
#include "flv/byte_io.h"
#include "flv_builder.h"

#include <gtest/gtest.h>
#include <string>

namespace tl::flv {
namespace {

using test::fromHex;

// One parameterised case: the test name, the record as hex, and the size the parser must report.
struct RecordCase {
    const char* name;
    const char* hex; // an AVCDecoderConfigurationRecord up to the end of its first SPS
    PictureSize size;
};

// Lets gtest print a failing case by its name rather than as raw bytes.
void PrintTo(const RecordCase& c, std::ostream* out) {
    *out << c.name;
}

class AvcRecords : public testing::TestWithParam<RecordCase> {};

// Records written by x264 through ffmpeg, one per feature the parser has to step over.
INSTANTIATE_TEST_SUITE_P(
    X264, AvcRecords,
    testing::Values(
        RecordCase{
            "Baseline", "0142c00bffe100166742c00bd902c4ec0440000003004000000c83c50a92", {176, 144}},
        RecordCase{"HighInterlaced",
                   "0164001effe100186764001eacd940b424d8088000000300800000190f8a14cb",
                   {720, 576}},
        RecordCase{"High1080Cropped",
                   "01640028ffe1001967640028acb403c0113f2e0220000003002000000641e30654",
                   {1920, 1080}},
        RecordCase{"High444OddSizeCropped",
                   "01f4000dffe1001a67f4000d919b282a10f1f1f808800000030080000019078a14cb",
                   {322, 242}},
        RecordCase{"High444ScalingMatrices",
                   "01f4001effe1001b67f4001e919b281405ff1380880000030008000003019078b16cb0",
                   {640, 360}}),
    [](const auto& param) { return param.param.name; });

TEST_P(AvcRecords, GiveTheirPictureSize) {
    const Bytes record = fromHex(GetParam().hex);
    EXPECT_EQ(avcPictureSize(record), GetParam().size);
}

// Every proper prefix of the record must give no size, so the parser must not guess from partial
// data.
TEST_P(AvcRecords, CutShortGiveNothingRatherThanNonsense) {
    const Bytes record = fromHex(GetParam().hex);
    for (std::size_t cut = 0; cut < record.size(); ++cut)
        EXPECT_FALSE(avcPictureSize(std::span(record).first(cut)).has_value()) << cut;
    // An SPS that says it is shorter: once the size is there, it must be the right one.
    bool sizeSeen = false;
    // The two bytes at offsets 6 and 7 are read as the first SPS's length, and the SPS itself
    // begins at offset 8.
    for (std::size_t length = 1; length <= loadU16(&record[6]); ++length) {
        // Keeps only the header and the first length bytes of the SPS. The length field is then
        // rewritten so the record is consistent about how short it is.
        Bytes shorter(record.begin(), record.begin() + 8 + static_cast<std::ptrdiff_t>(length));
        shorter[6] = 0;
        shorter[7] = static_cast<std::uint8_t>(length);
        const auto size = avcPictureSize(shorter);
        // A shortened SPS may give no size, but if it gives one, that size must be the true one.
        EXPECT_TRUE(!size || *size == GetParam().size) << length;
        // Once some length yields a size, every longer length must yield it too.
        EXPECT_TRUE(size || !sizeSeen) << "lost again at " << length;
        sizeSeen = sizeSeen || size;
    }
    // At the full length the record is unchanged, so a size has to appear by then.
    EXPECT_TRUE(sizeSeen);
}

TEST(AvcRecord, RefusesWhatIsNoConfigurationRecord) {
    EXPECT_FALSE(avcPictureSize(fromHex("02640028ffe10000")).has_value()) << "version 2";
    EXPECT_FALSE(avcPictureSize(fromHex("01640028ffe0")).has_value()) << "no SPS";
    EXPECT_FALSE(avcPictureSize(fromHex("01640028ffe1ffff6764")).has_value()) << "SPS too long";
}

} // namespace
} // namespace tl::flv
