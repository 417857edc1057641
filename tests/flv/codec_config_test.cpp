// Picture sizes and audio formats from the configurations and frames of the newer codecs, on
// bytes their encoders wrote: ffmpeg 5.1 with libx265, libaom, SVT-AV1, rav1e, libvpx, libopus
// and its own FLAC, AC-3 and E-AC-3 encoders, into MP4 (the hvcC, av1C and dOps boxes), IVF (a
// VP9 keyframe), Matroska (OpusHead), .flac and raw AC-3 / E-AC-3. The expected values are those
// ffprobe gives for the same files.

#include "flv/audio_config.h"
#include "flv/picture_size.h"
#include "flv_builder.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace tl::flv {
namespace {

using test::fromHex;

template <class Value> struct Case {
    const char* name;
    CodecId codec;
    const char* hex;
    std::optional<Value> value;
};

template <class Value, class Parse>
void expectParsed(const std::vector<Case<Value>>& cases, Parse parse) {
    for (const Case<Value>& c : cases) {
        const Bytes bytes = fromHex(c.hex);
        EXPECT_EQ(parse(c.codec, bytes), c.value) << c.name;
        // Cut short anywhere, they give nothing rather than nonsense.
        for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
            const auto got = parse(c.codec, std::span(bytes).first(cut));
            EXPECT_TRUE(!got || got == c.value) << c.name << " cut to " << cut;
        }
    }
}

TEST(PictureSizes, ComeFromTheConfigurationsOfHevcAndAv1) {
    using C = Case<PictureSize>;
    const std::vector<C> cases = {
        // Sizes that need the conformance window's cropping, in 4:2:0, 4:4:4 and 4:2:2 (whose
        // cropping units differ), and a 10-bit one; every SPS holds emulation prevention bytes.
        {"HEVC 322x182 4:2:0", fourCc("hvc1"),
         "0101600000009000000000003cf000fcfdf8f800000f03a00001001840010c01ffff01600000030090000003"
         "000003003c959809a10001002a42010101600000030090000003000003003ca00a480b9c9596566924caf016"
         "8080000003008000000c84a2000100074401c172b46240",
         PictureSize{322, 182}},
        {"HEVC 1920x1080 10-bit", fourCc("hvc1"),
         "01022000000090000000000078f000fcfdfafa00000f03a00001001840010c01ffff02200000030090000003"
         "0000030078959809a10001002c420101022000000300900000030000030078a003c08010e4d96566924caf01"
         "6808000003000800000300c840a2000100074401c172b46240",
         PictureSize{1920, 1080}},
        {"HEVC 322x182 4:4:4", fourCc("hvc1"),
         "0104080000009e08000000003cf000fcfff8f800000f03a00001001740010c01ffff0408000003009e080000"
         "0300003c959809a10001002b4201010408000003009e0800000300003c90014901739ef2cacd24995e02d010"
         "0000030010000003019080a2000100084401c172860c4624",
         PictureSize{322, 182}},
        {"HEVC 426x240 4:2:2", fourCc("hvc1"),
         "0104080000009d08000000003cf000fcfef8f800000f03a00001001740010c01ffff0408000003009d080000"
         "0300003c959809a10001002a4201010408000003009d0800000300003cb00d880f1c9e5959a4932bc05a0200"
         "00030002000003003210a2000100074401c172b46240",
         PictureSize{426, 240}},
        // libaom, SVT-AV1 (10-bit), rav1e; libaom with timing information, and with a decoder
        // model as well; and the sequence header OBU without the av1C's first four bytes.
        {"AV1 322x182", fourCc("av01"), "81000c000a0b000000043d06d4daf90040",
         PictureSize{322, 182}},
        {"AV1 640x360 10-bit", fourCc("av01"), "81014c000a0b0000000cc4ff6700be1010",
         PictureSize{640, 360}},
        {"AV1 1280x720", fourCc("av01"), "811f0c000a0e000000faa67fd9e210ac8101010a",
         PictureSize{1280, 720}},
        {"AV1 with timing", fourCc("av01"),
         "812000000a16240000000400000067400000bc457e3e6d7c9010d002", PictureSize{352, 288}},
        {"AV1 with a decoder model", fourCc("av01"),
         "812000000a20240000000400000065780000000a530000035f915f90bc457e3e6d7c9010d002",
         PictureSize{352, 288}},
        {"AV1 OBUs alone", fourCc("av01"), "0a0b000000043d06d4daf90040", PictureSize{322, 182}},
        {"AV1 without a sequence header", fourCc("av01"), "81000c00", std::nullopt},
        {"HEVC without an SPS", fourCc("hvc1"),
         "0101600000009000000000003cf000fcfdf8f800000f01a2000100074401c172b46240", std::nullopt},
        {"not a configuration record", fourCc("hvc1"), "02", std::nullopt},
    };
    expectParsed(cases, configurationPictureSize);
}

TEST(PictureSizes, ComeFromTheHeaderOfAVp9Keyframe) {
    using C = Case<PictureSize>;
    const std::vector<C> cases = {
        // Profiles 0 to 3: 8-bit 4:2:0, 8-bit 4:4:4, 10-bit 4:2:0, 12-bit 4:4:4.
        {"profile 0", fourCc("vp09"), "824983420014100b560838241c184a0006b07f91e338b7df",
         PictureSize{322, 182}},
        {"profile 1", fourCc("vp09"), "a24983420004fe02cec147048383094200d57fd5ff8bfa3f",
         PictureSize{640, 360}},
        {"profile 2", fourCc("vp09"), "92498342000af808fb041c120e0c2c0004707fd1fa3e8fe7",
         PictureSize{352, 288}},
        {"profile 3", fourCc("vp09"), "b124c1a14000958063b041c120e0c2e00048807fd1ff8bfa",
         PictureSize{300, 200}},
        {"inter frame", fourCc("vp09"), "b30020494e06280000048060f9df9b76", std::nullopt},
    };
    expectParsed(cases, framePictureSize);
}

TEST(AudioFormats, ComeFromTheConfigurationsOfOpusAndFlac) {
    using C = Case<AudioFormat>;
    const std::vector<C> cases = {
        // Opus plays at 48 kHz whatever its input's rate (24 kHz in the mono one).
        {"Opus stereo, OpusHead", fourCc("Opus"), "4f707573486561640102380180bb0000000000",
         AudioFormat{48000, 16, 2}},
        {"Opus 5.1, OpusHead", fourCc("Opus"),
         "4f707573486561640106380180bb00000000010402000401020305", AudioFormat{48000, 16, 6}},
        {"Opus mono, dOps", fourCc("Opus"), "0001013800005dc0000000", AudioFormat{48000, 16, 1}},
        {"Opus 5.1, dOps", fourCc("Opus"), "000601380000bb800000010402000401020305",
         AudioFormat{48000, 16, 6}},
        {"Opus of an unknown version", fourCc("Opus"), "4f707573486561641102380180bb0000000000",
         std::nullopt},
        {"FLAC STREAMINFO", fourCc("fLaC"),
         "120012000004d20004d20ac442f00000113aa7e129326b5bc5ac89a7bee277e87424",
         AudioFormat{44100, 16, 2}},
        {"FLAC with marker and block header, 24-bit 5.1", fourCc("fLaC"),
         "664c614300000022200020000001e60008a817700b7000002580872e399b1ba544eef59b05c7f1a2d77f",
         AudioFormat{96000, 24, 6}},
        {"FLAC with block header", fourCc("fLaC"),
         "800000220900090000025a00025a056220f00000089dc3b48da67bc13b4bd2041f01bad261d9",
         AudioFormat{22050, 16, 1}},
        {"AAC", fourCc("mp4a"), "1210", AudioFormat{44100, 16, 2}},
        {"AAC 7.1", fourCc("mp4a"), "11b8", AudioFormat{48000, 16, 8}},
    };
    expectParsed(cases, configurationAudioFormat);
}

TEST(AudioFormats, ComeFromEveryAc3Frame) {
    using C = Case<AudioFormat>;
    const std::vector<C> cases = {
        {"AC-3 5.1", fourCc("ac-3"), "0b77b50b1e40ebf8403eff99ff0841fc", AudioFormat{48000, 16, 6}},
        {"AC-3 stereo 44.1 kHz", fourCc("ac-3"), "0b77c2ea544043e106f575f0c0c21818",
         AudioFormat{44100, 16, 2}},
        {"AC-3 mono 32 kHz", fourCc("ac-3"), "0b77952f8c402f842bf1cefab0fdf3f7",
         AudioFormat{32000, 16, 1}},
        {"AC-3 three channels, one behind", fourCc("ac-3"), "0b77c1d11a408be103bf99c30861fc3f",
         AudioFormat{48000, 16, 3}},
        {"E-AC-3 stereo", fourCc("ec-3"), "0b77017f3487c0002084210838008c06",
         AudioFormat{48000, 16, 2}},
        {"E-AC-3 5.1", fourCc("ec-3"), "0b77037f3f87c00020f8200002004000",
         AudioFormat{48000, 16, 6}},
        {"E-AC-3 32 kHz", fourCc("ec-3"), "0b77023fb487c00000802007c07f9e41",
         AudioFormat{32000, 16, 2}},
        // ffmpeg's encoder writes no reduced rate: the stereo frame above, its rate code set to
        // the second of them by hand.
        {"E-AC-3 22.05 kHz", fourCc("ec-3"), "0b77017fd487c0002084210838008c06",
         AudioFormat{22050, 16, 2}},
        {"no sync word", fourCc("ac-3"), "0b78b50b1e40ebf8403eff99ff0841fc", std::nullopt},
        {"not AC-3", fourCc("Opus"), "0b77b50b1e40ebf8403eff99ff0841fc", std::nullopt},
    };
    expectParsed(cases, frameAudioFormat);
}

} // namespace
} // namespace tl::flv
