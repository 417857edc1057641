/*
 * Tests that FLV video and audio tag bodies are sorted into codec, packet role, keyframe flag,
 * composition time and first track id, for legacy headers and for the enhanced FourCC and
 * multitrack ones. Parameterized suites feed case structs to parseVideoTag and parseAudioTag.
 * Further tests cover videoTracks and audioTracks, which use a parsed tag to find each track's
 * data span. They also cover picture sizes read from older codecs' keyframes, audio formats from
 * an AAC configuration or a legacy header, and codec display names.
 */
#include "flv/audio.h"
#include "flv/audio_config.h"
#include "flv/byte_io.h"
#include "flv/picture_size.h"
#include "flv/video.h"
#include "flv_builder.h"

#include <gtest/gtest.h>

namespace tl::flv {
namespace {

// One expected parse of a video body; name also becomes the gtest case name through the suite's
// name generator, so it must be unique and made of letters, digits and underscores.
struct VideoCase {
    const char* name;
    Bytes body;
    CodecId codec;
    PacketRole role;
    bool keyframe;
    std::int32_t compositionTime;
    // Defaulted so that cases without a multitrack header can leave it out and expect id 0.
    std::uint8_t track = 0; // of the first track
};

// Lets gtest print a failing case by its name rather than dumping the struct's bytes.
void PrintTo(const VideoCase& c, std::ostream* out) {
    *out << c.name;
}

class VideoTags : public testing::TestWithParam<VideoCase> {};

TEST_P(VideoTags, AreClassified) {
    const VideoCase& c = GetParam();
    const VideoTag tag = parseVideoTag(c.body);
    // On a mismatch, the codec's display name is printed alongside the number for easier reading.
    EXPECT_EQ(tag.codec, c.codec) << videoCodecName(tag.codec);
    EXPECT_EQ(tag.role, c.role);
    EXPECT_EQ(tag.keyframe, c.keyframe);
    EXPECT_EQ(tag.compositionTime, c.compositionTime);
    EXPECT_EQ(tag.first.id, c.track);
}

// Short aliases keep each case on one or a few lines.
constexpr auto F = PacketRole::Frame;
constexpr auto S = PacketRole::SequenceHeader;
constexpr auto E = PacketRole::EndOfSequence;
constexpr auto O = PacketRole::Other;

// In legacy headers, the first byte holds frame type (high nibble) and codec id (low nibble). For
// example, 0x17 is keyframe and AVC, and 0x27 is inter and AVC. AVC frames then carry a 24-bit
// signed composition time, so FF FF D8 gives -40. Bodies too short for the packet type come back
// as Other, yet keep the codec from the first byte. An empty body has no codec at all.
INSTANTIATE_TEST_SUITE_P(
    Legacy, VideoTags,
    testing::Values(
        VideoCase{"AvcConfig", {0x17, 0, 0, 0, 0, 1}, fourCc("avc1"), S, false, 0},
        VideoCase{
            "AvcKeyNegativeCts", {0x17, 1, 0xFF, 0xFF, 0xD8, 9}, fourCc("avc1"), F, true, -40},
        VideoCase{"AvcInter", {0x27, 1, 0, 0, 80}, fourCc("avc1"), F, false, 80},
        VideoCase{"AvcEnd", {0x17, 2, 0, 0, 0}, fourCc("avc1"), E, false, 0},
        VideoCase{"HevcUnderId12", {0x1C, 1, 0, 0, 40}, fourCc("hvc1"), F, true, 40},
        VideoCase{"SorensonKey", {0x12, 0, 0}, 2, F, true, 0},
        VideoCase{"ScreenVideo", {0x23, 0}, 3, F, false, 0},
        VideoCase{"Vp6Key", {0x14, 0, 0}, 4, F, true, 0},
        VideoCase{"CommandFrame", {0x57, 0}, fourCc("avc1"), O, false, 0},
        VideoCase{"AvcCutShort", {0x17}, fourCc("avc1"), O, false, 0},
        VideoCase{"Empty", {}, kNoCodec, O, false, 0}),
    [](const auto& param) { return param.param.name; });

// Enhanced headers set the high bit. Bits 4 to 6 are the frame type and the low nibble is the
// packet type: 0 is a sequence start, 1 is coded frames with a 3-byte time, 3 is coded frames
// without one, 2 is a sequence end, and 4 is metadata. A FourCC follows. AV1 gets no composition
// time, so its 0,0,33 are data. With ModEx (0x97), 0x01 says two bytes follow, and the next byte's
// low nibble, 3, is the real packet type.
INSTANTIATE_TEST_SUITE_P(
    Enhanced, VideoTags,
    testing::Values(
        VideoCase{"HevcStart", {0x90, 'h', 'v', 'c', '1', 1}, fourCc("hvc1"), S, false, 0},
        VideoCase{
            "HevcFramesWithCts", {0x91, 'h', 'v', 'c', '1', 0, 0, 33}, fourCc("hvc1"), F, true, 33},
        VideoCase{"HevcFramesX", {0xA3, 'h', 'v', 'c', '1', 7}, fourCc("hvc1"), F, false, 0},
        VideoCase{"Av1NoCts", {0x91, 'a', 'v', '0', '1', 0, 0, 33}, fourCc("av01"), F, true, 0},
        VideoCase{"Vp9End", {0x92, 'v', 'p', '0', '9'}, fourCc("vp09"), E, false, 0},
        VideoCase{"Vp8Metadata", {0x94, 'v', 'p', '0', '8'}, fourCc("vp08"), O, false, 0},
        VideoCase{"ModExThenFramesX",
                  {0x97, 0x01, 0xAA, 0xBB, 0x03, 'a', 'v', 'c', '1'},
                  fourCc("avc1"),
                  F,
                  true,
                  0},
        VideoCase{
            "OneTrackMultitrack", {0x96, 0x00, 'a', 'v', '0', '1', 0}, fourCc("av01"), S, false, 0},
        // The composition time follows the track's id (and, with several tracks, its size).
        VideoCase{"OneTrackOfTrack1",
                  {0x96, 0x01, 'h', 'v', 'c', '1', 1, 0, 0, 33, 0xAA},
                  fourCc("hvc1"),
                  F,
                  true,
                  33,
                  1},
        VideoCase{
            "ManyTracksOneCodec",
            {0x96, 0x11, 'h', 'v', 'c', '1', 2, 0, 0, 4, 0, 0, 40, 0xAA, 3, 0, 0, 4, 0, 0, 0, 0xBB},
            fourCc("hvc1"),
            F,
            true,
            40,
            2},
        VideoCase{"ManyTracksManyCodecs",
                  {0x96, 0x21, 'a', 'v', 'c', '1', 0, 0, 0, 4, 0,   0,
                   80,   0xAA, 'a', 'v', '0', '1', 1, 0, 0, 1, 0xBB},
                  fourCc("avc1"),
                  F,
                  true,
                  80},
        VideoCase{"ManyCodecsCutShort", {0x96, 0x21, 0}, kNoCodec, O, false, 0},
        VideoCase{"ReservedMultitrackType",
                  {0x96, 0x31, 'h', 'v', 'c', '1', 0, 0, 0, 1, 0},
                  kNoCodec,
                  O,
                  false,
                  0},
        VideoCase{"FourCcCutShort", {0x91, 'a', 'v'}, kNoCodec, O, false, 0},
        VideoCase{"ModExCutShort", {0x97, 0xFF}, kNoCodec, O, false, 0}),
    [](const auto& param) { return param.param.name; });

// Audio counterpart of VideoCase, without keyframe or composition time fields.
struct AudioCase {
    const char* name;
    Bytes body;
    CodecId codec;
    PacketRole role;
    std::uint8_t track = 0; // of the first track
};

// Names audio cases in failure output, as the video overload does.
void PrintTo(const AudioCase& c, std::ostream* out) {
    *out << c.name;
}

class AudioTags : public testing::TestWithParam<AudioCase> {};

TEST_P(AudioTags, AreClassified) {
    const AudioCase& c = GetParam();
    const AudioTag tag = parseAudioTag(c.body);
    EXPECT_EQ(tag.codec, c.codec) << audioCodecName(tag.codec);
    EXPECT_EQ(tag.role, c.role);
    EXPECT_EQ(tag.first.id, c.track);
}

// Legacy audio puts the sound format in the high nibble: 0xAF is 10 (AAC), 0x2F is 2 (MP3), 0x0E
// is 0 (linear PCM). Enhanced audio uses 9 in that nibble and a packet type in the low one.
// Multitrack (5) adds a byte with the track layout in its high nibble and the packet type in its
// low nibble. With 0x20, the first track is Opus with id 1.
INSTANTIATE_TEST_SUITE_P(
    All, AudioTags,
    testing::Values(
        AudioCase{"AacConfig", {0xAF, 0, 0x12, 0x10}, fourCc("mp4a"), S},
        AudioCase{"AacRaw", {0xAF, 1, 0x21}, fourCc("mp4a"), F},
        AudioCase{"Mp3", {0x2F, 0xFF, 0xFB}, fourCc(".mp3"), F},
        AudioCase{"LinearPcm", {0x0E, 0, 0}, 0, F}, AudioCase{"Nellymoser", {0x6E, 0}, 6, F},
        AudioCase{"Speex", {0xB6, 0}, 11, F},
        AudioCase{"OpusStart", {0x90, 'O', 'p', 'u', 's', 1}, fourCc("Opus"), S},
        AudioCase{"FlacFrames", {0x91, 'f', 'L', 'a', 'C'}, fourCc("fLaC"), F},
        AudioCase{"Ac3End", {0x92, 'a', 'c', '-', '3'}, fourCc("ac-3"), E},
        AudioCase{"MultichannelConfig", {0x94, 'O', 'p', 'u', 's'}, fourCc("Opus"), O},
        AudioCase{"OneTrackMultitrack", {0x95, 0x01, 'm', 'p', '4', 'a', 0}, fourCc("mp4a"), F},
        AudioCase{
            "OneTrackOfTrack2", {0x95, 0x01, 'm', 'p', '4', 'a', 2, 0x21}, fourCc("mp4a"), F, 2},
        AudioCase{"ManyTracksManyCodecsStart",
                  {0x95, 0x20, 'O', 'p', 'u', 's', 1, 0, 0, 2,   0xAA,
                   0xBB, 'f',  'L', 'a', 'C', 3,   0, 0, 1, 0xCC},
                  fourCc("Opus"),
                  S,
                  1},
        AudioCase{"AacCutShort", {0xAF}, fourCc("mp4a"), O},
        AudioCase{"EnhancedCutShort", {0x91, 'O'}, kNoCodec, O}),
    [](const auto& param) { return param.param.name; });

// Where each track's data lies in a packet of several.
TEST(MultitrackPackets, NameEveryTrackWithItsCodecAndData) {
    // Each expected TrackPart is id, codec, then the begin and end offsets of that track's data
    // within the body.
    constexpr auto avc = fourCc("avc1");
    constexpr auto hevc = fourCc("hvc1");
    constexpr auto opus = fourCc("Opus");
    constexpr auto flac = fourCc("fLaC");
    // Each lambda parses the body first, because the track split needs the parsed header's layout.
    const auto video = [](const Bytes& body) { return videoTracks(body, parseVideoTag(body)); };
    const auto audio = [](const Bytes& body) { return audioTracks(body, parseAudioTag(body)); };
    // Sequence starts of two HEVC tracks: id, size, data.
    EXPECT_EQ(video({0x96, 0x10, 'h', 'v', 'c', '1', 0, 0, 0, 2, 0xA1, 0xA2, 1, 0, 0, 3, 0xB1, 0xB2,
                     0xB3}),
              (std::vector<TrackPart>{{0, hevc, 10, 12}, {1, hevc, 16, 19}}));
    // Coded frames: each track's data starts with its composition time.
    EXPECT_EQ(video({0x96, 0x11, 'a',  'v', 'c', '1', 0, 0, 0, 5,  0,   0,
                     40,   0xA1, 0xA2, 1,   0,   0,   4, 0, 0, 80, 0xB1}),
              (std::vector<TrackPart>{{0, avc, 13, 15}, {1, avc, 22, 23}}));
    // Each track names its codec.
    EXPECT_EQ(audio({0x95, 0x21, 'O', 'p', 'u', 's', 0, 0, 0,    1,   0xA1,
                     'f',  'L',  'a', 'C', 5,   0,   0, 2, 0xB1, 0xB2}),
              (std::vector<TrackPart>{{0, opus, 10, 11}, {5, flac, 19, 21}}));
    // Only the first bytes of a packet: the tracks whose headers they hold.
    EXPECT_EQ(audio({0x95, 0x11, 'O', 'p', 'u', 's', 0, 0, 0, 9, 0xA1}),
              (std::vector<TrackPart>{{0, opus, 10, 19}}));
    // One track, of any id, runs to the end; so does a packet that is not multitrack.
    EXPECT_EQ(audio({0x95, 0x00, 'O', 'p', 'u', 's', 7, 0xA1}),
              (std::vector<TrackPart>{{7, opus, 7, kToTheEnd}}));
    // Legacy AAC data begins after the format byte and the packet-type byte, at offset 2.
    EXPECT_EQ(audio({0xAF, 0, 0x12, 0x10}),
              (std::vector<TrackPart>{{0, fourCc("mp4a"), 2, kToTheEnd}}));
    // An AVC sequence header skips the format byte, the packet type and the three composition-time
    // bytes, so its data begins at 5.
    EXPECT_EQ(video({0x17, 0, 0, 0, 0, 1, 0x64}), (std::vector<TrackPart>{{0, avc, 5, kToTheEnd}}));
}

// Expected picture size for one codec and keyframe payload; nullopt means no size can be read.
struct PictureCase {
    const char* name;
    CodecId codec;
    const char* payload; // hex, after the one-byte FLV video header
    std::optional<PictureSize> size;
};

// The Sorenson and screen video headers are those ffmpeg writes for these sizes.
TEST(PictureSizes, AreReadFromTheKeyframeHeadersOfTheOlderCodecs) {
    // Codec ids 2 to 6 are legacy FLV video ids, and an AVC FourCC is expected to give no size.
    const PictureCase cases[] = {
        {"Sorenson 8-bit size", 2, "00008400 7d41122620", PictureSize{250, 130}},
        {"Sorenson 16-bit size", 2, "00008400816800f01326", PictureSize{720, 480}},
        {"Sorenson fixed CIF", 2, "0000840100", PictureSize{352, 288}},
        {"Sorenson reserved size", 2, "0000840380", std::nullopt},
        {"Sorenson without start code", 2, "0100840004", std::nullopt},
        {"Sorenson cut short", 2, "000084", std::nullopt},
        {"screen video", 3, "30fa3082", PictureSize{250, 130}},
        {"screen video 2", 6, "30fa3082", PictureSize{250, 130}},
        // Crop 8 right, 2 bottom; 20 macroblock rows, 40 columns, after a partition offset.
        {"VP6 with offset", 4, "82 0146 0010 14281428", PictureSize{632, 318}},
        {"VP6 with filter header", 4, "82 0046 14281428", PictureSize{632, 318}},
        {"VP6 alpha", 5, "00 000010 0046 14281428", PictureSize{640, 320}},
        {"VP6 inter frame", 4, "00 8046 14281428", std::nullopt},
        {"VP6 cut short", 4, "00 0046 14", std::nullopt},
        {"H.264 is not read here", fourCc("avc1"), "01000000", std::nullopt},
    };
    // A loop rather than a parameterized suite, so failures are told apart by the streamed case
    // name.
    for (const PictureCase& c : cases) {
        std::string hex = c.payload;
        // Spaces in a payload only group its bytes for reading and are removed before decoding the
        // hex.
        std::erase(hex, ' ');
        EXPECT_EQ(framePictureSize(c.codec, test::fromHex(hex)), c.size) << c.name;
    }
}

TEST(AudioFormats, ComeFromTheAacConfigurationOrTheLegacyHeader) {
    // An AudioSpecificConfig starts with 5 bits of object type, 4 of rate index and 4 of channels.
    // For 0x12 0x10 that is 2, 4 and 2, giving 44100 Hz stereo. The bit depth is always reported
    // as 16.
    EXPECT_EQ(aacAudioFormat(Bytes{0x12, 0x10}), (AudioFormat{44100, 16, 2}));
    EXPECT_EQ(aacAudioFormat(Bytes{0x13, 0x88}), (AudioFormat{22050, 16, 1}));
    EXPECT_EQ(aacAudioFormat(Bytes{0x11, 0x90}), (AudioFormat{48000, 16, 2}));
    // An explicit rate after index 15; an object type past 31.
    EXPECT_EQ(aacAudioFormat(Bytes{0x17, 0x80, 0x3E, 0x80, 0x08}), (AudioFormat{32000, 16, 1}));
    // Object type 31 escapes to 6 more bits (here 32+1). The rate index 4 and the 2 channels then
    // follow, shifted by those bits.
    EXPECT_EQ(aacAudioFormat(Bytes{0xF8, 0x28, 0x40}), (AudioFormat{44100, 16, 2}));
    EXPECT_EQ(aacAudioFormat(Bytes{0x12}), std::nullopt) << "cut short";
    // Rate index 13 is reserved, so no format is returned.
    EXPECT_EQ(aacAudioFormat(Bytes{0x16, 0x90}), std::nullopt) << "reserved rate index";

    // Only the first byte matters; two zero bytes pad the body so that it parses.
    const auto legacy = [](std::uint8_t first) {
        return legacyAudioFormat(parseAudioTag(Bytes{first, 0, 0}));
    };
    // For 0x2F the low nibble gives rate index 3, 16-bit samples and stereo; 0x28 gives rate 2,
    // 8-bit and mono.
    EXPECT_EQ(legacy(0x2F), (AudioFormat{44100, 16, 2})) << "MP3, 44 kHz, 16-bit stereo";
    EXPECT_EQ(legacy(0x28), (AudioFormat{22050, 8, 1})) << "MP3, 22 kHz, 8-bit mono";
    EXPECT_EQ(legacy(0x02), (AudioFormat{5512, 16, 1})) << "MP3 at 5.5 kHz";
    // Nellymoser 16 kHz and Speex report 16000 whatever the rate bits say.
    EXPECT_EQ(legacy(0x4E), (AudioFormat{16000, 16, 1})) << "Nellymoser 16 kHz";
    EXPECT_EQ(legacy(0xB6), (AudioFormat{16000, 16, 1})) << "Speex";
    // AAC's legacy rate bits are not trusted, so the configuration must be read with
    // aacAudioFormat.
    EXPECT_EQ(legacy(0xAF), std::nullopt) << "AAC always claims 44 kHz stereo";
}

TEST(CodecNames, NameLegacyAndFourCcCodecs) {
    // Known FourCCs give a name with the FourCC in brackets, legacy ids give the name alone, and
    // unknown FourCCs give their four characters.
    EXPECT_EQ(videoCodecName(fourCc("avc1")), "H.264 (avc1)");
    EXPECT_EQ(videoCodecName(2), "Sorenson H.263");
    EXPECT_EQ(videoCodecName(fourCc("abcd")), "abcd");
    EXPECT_EQ(audioCodecName(fourCc("mp4a")), "AAC (mp4a)");
    EXPECT_EQ(audioCodecName(6), "Nellymoser");
}

} // namespace
} // namespace tl::flv
