#include "flv/joiner.h"
#include "join_fixture.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace tl::flv::test {
namespace {

class Join : public JoinFixture {
protected:
    std::vector<ReadTag> joined(const std::vector<std::filesystem::path>& inputs,
                                JoinOptions options = {}) {
        options.warn = collectWarnings();
        join(inputs, out, options);
        return readTags(out);
    }

    std::filesystem::path out = dir / "out.flv";
};

struct RebaseCase {
    const char* name;
    std::vector<std::uint32_t> first;
    std::vector<std::uint32_t> second;
    std::vector<std::uint32_t> expected;
};

void PrintTo(const RebaseCase& c, std::ostream* out) {
    *out << c.name;
}

class Rebase : public Join, public testing::WithParamInterface<RebaseCase> {};

TEST_P(Rebase, PutsEachInputRightAfterTheOneBefore) {
    const RebaseCase& c = GetParam();
    const auto tags =
        joined({save("a.flv", videoInput(c.first)), save("b.flv", videoInput(c.second))});
    EXPECT_EQ(frameTimes(tags), c.expected);
}

constexpr std::uint32_t k2p24 = 1u << 24;

INSTANTIATE_TEST_SUITE_P(
    Inputs, Rebase,
    testing::Values(
        RebaseCase{"BothStartAtZero", {0, 40, 80}, {0, 40, 80}, {0, 40, 80, 120, 160, 200}},
        RebaseCase{"SecondContinuesTheFirst", {0, 40, 80}, {120, 160}, {0, 40, 80, 120, 160}},
        RebaseCase{
            "ContinuingFarFromZero", {5000, 5040, 5080}, {5120, 5160}, {0, 40, 80, 120, 160}},
        RebaseCase{"SecondFarFromZero", {0, 40, 80}, {900000, 900040}, {0, 40, 80, 120, 160}},
        RebaseCase{"GapLongerThanAFrameIsClosed", {0, 40, 80}, {400, 440}, {0, 40, 80, 120, 160}},
        RebaseCase{"SmallGapOfAContinuationIsKept", {0, 40, 80}, {130, 170}, {0, 40, 80, 130, 170}},
        RebaseCase{"PastTwoToThe24", {0, k2p24 + 5}, {0}, {0, k2p24 + 5, 2 * (k2p24 + 5)}}),
    [](const auto& param) { return param.param.name; });

TEST_F(Join, KeepsTheSkewBetweenAudioAndVideoOfEachInput) {
    // Audio 30 ms behind video in the second input, 10 ms ahead in the first.
    FlvBuilder a;
    a.aacConfig(0).avcConfig(0).aacFrame(0);
    a.avStream(10, 5, 40, 10, -1);
    FlvBuilder b;
    b.avcConfig(0).aacConfig(0).avStream(1000, 5, 40, 10, 30);
    const auto tags = joined({save("a.flv", a), save("b.flv", b)});
    const auto video = frameTimes(tags);
    std::vector<std::uint32_t> audio;
    for (const auto& t : tags)
        if (t.type == 8 && t.body[1] == 1)
            audio.push_back(t.time);
    ASSERT_EQ(video.size(), 10u);
    ASSERT_EQ(audio.size(), 6u);
    EXPECT_EQ(video[0] - audio[0], 10u);
    EXPECT_EQ(audio[1] - video[5], 30u) << "second input's skew";
    EXPECT_EQ(video[5], 10u + 4 * 40 + 40) << "starts where the first input's last frame ends";
}

TEST_F(Join, ShowsNoPictureOfAnInputBeforeTheLastOneOfTheInputBefore) {
    // Cut inside a group of pictures: its last decoded frame is shown at 40 + 200.
    FlvBuilder cut(false, true);
    cut.avcConfig(0).avcFrame(0, true, 40, 80).avcFrame(40, false, 40, 200);
    FlvBuilder whole(false, true);
    whole.avcConfig(0).avcFrame(0, true, 40, 80).avcFrame(40, false, 40, 80);
    const auto tags = joined({save("cut.flv", cut), save("whole.flv", whole)});
    // By timestamps alone the second input would start at 80 and show its first picture at
    // 160, before the cut one's last (240, shown for 40).
    EXPECT_EQ(frameTimes(tags), (std::vector<std::uint32_t>{0, 40, 200, 240}));

    // Whole groups need no such gap: the pictures of the next input follow on their own.
    FlvBuilder closed(false, true);
    closed.avcConfig(0).avcFrame(0, true, 40, 80).avcFrame(40, false, 40, 80);
    EXPECT_EQ(frameTimes(joined({save("closed.flv", closed), dir / "whole.flv"})),
              (std::vector<std::uint32_t>{0, 40, 80, 120}));
}

TEST_F(Join, HoldsTimestampsThatGoBackLevelAndSaysSo) {
    const auto tags = joined({save("a.flv", videoInput({0, 80, 40, 120}))});
    EXPECT_EQ(frameTimes(tags), (std::vector<std::uint32_t>{0, 80, 80, 120}));
    EXPECT_TRUE(warned("timestamps go back")) << testing::PrintToString(warnings);
}

TEST_F(Join, RefusesToRunPastTheLargestTimestamp) {
    const auto a = save("a.flv", videoInput({0, 0x7FFF0000}));
    EXPECT_THROW(joined({a, a}), Error);
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(Join, WritesAnIdenticalSequenceHeaderOnce) {
    FlvBuilder a;
    a.avcConfig(0).aacConfig(0).avStream(0, 3, 40, 10, 0);
    const auto path = save("a.flv", a);
    const auto tags = joined({path, path, path});
    int configs = 0;
    for (const auto& t : tags)
        configs += t.type != 18 && t.body.size() > 1 && t.body[1] == 0;
    EXPECT_EQ(configs, 2) << "one for video, one for audio";
    EXPECT_TRUE(warnings.empty()) << testing::PrintToString(warnings);
}

TEST_F(Join, WritesADifferentSequenceHeaderAtTheJoinAndWarns) {
    const auto tags =
        joined({save("a.flv", videoInput({0, 40}, 1)), save("b.flv", videoInput({0, 40}, 2))});
    std::vector<std::size_t> configs;
    for (std::size_t i = 0; i < tags.size(); ++i)
        if (tags[i].type == 9 && tags[i].body[1] == 0)
            configs.push_back(i);
    ASSERT_EQ(configs.size(), 2u);
    EXPECT_EQ(tags[configs[1]].body.back(), 2);
    ASSERT_LT(configs[1] + 1, tags.size());
    EXPECT_TRUE(isVideoFrame(tags[configs[1] + 1]));
    EXPECT_EQ(tags[configs[1]].time, tags[configs[1] + 1].time) << "not before the join";
    EXPECT_EQ(tags[configs[1] + 1].time, 80u);
    EXPECT_TRUE(warned("video configuration differs")) << testing::PrintToString(warnings);
}

TEST_F(Join, RefusesADifferentCodecNamingBothFilesUnlessForced) {
    FlvBuilder hevc(false, true);
    hevc.tag(TagType::Video, 0, {0x90, 'h', 'v', 'c', '1', 1})
        .tag(TagType::Video, 0, {0x93, 'h', 'v', 'c', '1', 7});
    const auto a = save("a.flv", videoInput({0, 40}));
    const auto b = save("b.flv", hevc);
    try {
        joined({a, b});
        ADD_FAILURE() << "joined H.264 with HEVC";
    } catch (const Error& e) {
        const std::string message = e.what();
        for (const char* part : {"a.flv", "b.flv", "H.264", "HEVC", "--force"})
            EXPECT_NE(message.find(part), std::string::npos) << part << " in " << message;
    }
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"a.flv", "b.flv"}))
        << "no output, no leftovers";

    // Every difference in one message.
    FlvBuilder av;
    av.avcConfig(0).aacConfig(0).avStream(0, 2, 40, 10, 0);
    FlvBuilder legacy;
    legacy.tag(TagType::Video, 0, {0x12, 0, 0}).tag(TagType::Audio, 0, {0x2F, 0xFF, 0xFB});
    try {
        joined({save("av.flv", av), save("legacy.flv", legacy)});
        ADD_FAILURE() << "joined H.264 and AAC with Sorenson H.263 and MP3";
    } catch (const Error& e) {
        const std::string message = e.what();
        for (const char* part :
             {"video codec differs", "Sorenson H.263", "audio codec differs", "MP3"})
            EXPECT_NE(message.find(part), std::string::npos) << part << " in " << message;
    }

    JoinOptions force;
    force.force = true;
    const auto tags = joined({a, b}, force);
    EXPECT_EQ(tags.back().body[0], 0x93);
    EXPECT_TRUE(warned("--force"));
}

TEST_F(Join, PassesTagsItCannotReadThroughUntouched) {
    // A filtered (encrypted) body would read as an HEVC frame, which the H.264 before it would
    // refuse; a tag of an unknown kind has no header of ours at all.
    auto a = videoInput({0, 40});
    FlvBuilder b(videoInput({0}).bytes());
    const std::size_t encryptedAt = b.bytes().size();
    b.tag(TagType::Video, 40, {0x1C, 1, 0, 0, 0});
    Bytes bytes = b.bytes();
    bytes.at(encryptedAt) |= 0x20; // the filter bit
    b = FlvBuilder(bytes);
    b.tag(static_cast<TagType>(15), 50, {0xDE, 0xAD});
    const auto tags = joined({save("a.flv", a), save("b.flv", b)});
    ASSERT_GE(tags.size(), 2u);
    const ReadTag& encrypted = tags[tags.size() - 2];
    EXPECT_EQ(encrypted.body, (Bytes{0x1C, 1, 0, 0, 0}));
    EXPECT_EQ(encrypted.time, 120u);
    EXPECT_EQ(readFile(out)[encrypted.position] & 0x20, 0x20) << "still marked encrypted";
    EXPECT_EQ(tags.back().type, 15);
    EXPECT_EQ(tags.back().body, (Bytes{0xDE, 0xAD}));
    EXPECT_EQ(tags.back().time, 130u);
}

TEST_F(Join, DropsATagThatContradictsTheCodecOfItsInput) {
    FlvBuilder damaged(videoInput({0, 40}).bytes());
    damaged.tag(TagType::Video, 80, {0x1A, 0xFF, 0xFF}).avcFrame(120, false);
    const auto path = save("damaged.flv", damaged);
    EXPECT_EQ(frameTimes(joined({path})), (std::vector<std::uint32_t>{0, 40, 120}));
    const auto tags = readTags(out);
    EXPECT_EQ(std::count_if(tags.begin(), tags.end(), [](const ReadTag& t) { return t.type == 9; }),
              4)
        << "configuration and three frames";
    EXPECT_TRUE(warned("offset")) << testing::PrintToString(warnings);

    JoinOptions force; // the user asked for mixed codecs: nothing is dropped
    force.force = true;
    EXPECT_EQ(joined({path}, force).size(), tags.size() + 1);
}

TEST_F(Join, KeepsEndOfSequenceOnlyAtTheVeryEnd) {
    auto a = videoInput({0, 40});
    a.avcEnd(40);
    const auto path = save("a.flv", a);
    const auto tags = joined({path, path, path});
    int ends = 0;
    for (const auto& t : tags)
        ends += t.type == 9 && t.body[1] == 2;
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(tags.back().body[1], 2);

    // An end marker that something follows does not end the output either.
    a.script("onCuePoint", amf0::Value::makeObject({}), 40);
    const auto followed = joined({path, save("b.flv", a)});
    for (const auto& t : followed)
        EXPECT_FALSE(t.type == 9 && t.body[1] == 2) << "end marker at " << t.time;
}

TEST_F(Join, MetadataDescribesTheOutputAndIndexesEveryKeyframe) {
    using amf0::Value;
    FlvBuilder a;
    a.metadata(Value::makeEcmaArray({{"encoder", Value::makeString("builder")},
                                     {"duration", Value::makeNumber(999)},
                                     {"keyframes", Value::makeString("stale")},
                                     {"width", Value::makeNumber(320)}}))
        .avcConfig(0)
        .aacConfig(0)
        .avStream(0, 12, 40, 5, 0);
    FlvBuilder b;
    b.metadata(Value::makeEcmaArray({{"secondsKey", Value::makeNumber(1)}}))
        .avcConfig(0)
        .aacConfig(0)
        .avStream(0, 7, 40, 5, 0)
        .script("onCuePoint", Value::makeObject({{"name", Value::makeString("c")}}), 100);
    const auto tags = joined({save("a.flv", a), save("b.flv", b)});
    const Value meta = readMetadata(out);

    int metadataTags = 0;
    for (const auto& t : tags)
        metadataTags += t.type == 18 && t.body.size() > 13 && t.body[3] == 'o' && t.body[5] == 'M';
    EXPECT_EQ(metadataTags, 1);
    EXPECT_EQ(tags[0].type, 18);
    EXPECT_EQ(tags[0].time, 0u);
    EXPECT_EQ(meta.find("encoder")->text, "builder");
    EXPECT_EQ(meta.find("width")->number, 320);
    EXPECT_EQ(meta.find("secondsKey"), nullptr) << "only the first input's keys";
    EXPECT_EQ(tags.back().type, 18);
    EXPECT_EQ(tags.back().time, 480u + 100u) << "cue point moved with its input";

    std::uint64_t videoBytes = 0, audioBytes = 0, scriptBytes = 0;
    std::vector<std::pair<double, double>> keyframes;
    for (const auto& t : tags) {
        const std::uint64_t size = TagHeader::kSize + t.body.size();
        (t.type == 9 ? videoBytes : t.type == 8 ? audioBytes : scriptBytes) += size;
        if (isVideoFrame(t) && t.body[0] >> 4 == 1)
            keyframes.emplace_back(t.time / 1000.0, static_cast<double>(t.position));
    }
    EXPECT_EQ(meta.find("filesize")->number, static_cast<double>(std::filesystem::file_size(out)));
    EXPECT_EQ(meta.find("videosize")->number, static_cast<double>(videoBytes));
    EXPECT_EQ(meta.find("audiosize")->number, static_cast<double>(audioBytes));
    EXPECT_EQ(meta.find("datasize")->number, static_cast<double>(scriptBytes));
    EXPECT_EQ(meta.find("duration")->number, (480 + 6 * 40 + 40) / 1000.0);
    EXPECT_EQ(meta.find("lasttimestamp")->number, 0.72);
    EXPECT_TRUE(meta.find("hasVideo")->boolean);
    EXPECT_TRUE(meta.find("hasAudio")->boolean);
    EXPECT_TRUE(meta.find("hasKeyframes")->boolean);
    EXPECT_TRUE(meta.find("hasMetadata")->boolean);
    EXPECT_FALSE(meta.find("canSeekToEnd")->boolean) << "the last frame is not a keyframe";

    const Value* index = meta.find("keyframes");
    ASSERT_NE(index, nullptr);
    const auto& times = index->find("times")->numbers;
    const auto& positions = index->find("filepositions")->numbers;
    ASSERT_EQ(keyframes.size(), 3u + 2u);
    ASSERT_EQ(times.size(), keyframes.size());
    ASSERT_EQ(positions.size(), keyframes.size());
    for (std::size_t i = 0; i < keyframes.size(); ++i) {
        EXPECT_EQ(times[i], keyframes[i].first) << i;
        EXPECT_EQ(positions[i], keyframes[i].second) << i;
    }
    EXPECT_EQ(meta.find("lastkeyframelocation")->number, keyframes.back().second);
    EXPECT_EQ(meta.find("lastkeyframetimestamp")->number, keyframes.back().first);
}

TEST_F(Join, FillsInThePictureSizeOnlyWhereTheFirstInputLeavesItOut) {
    Bytes config{0x17, 0, 0, 0, 0};
    const Bytes record =
        fromHex("0164001effe100186764001eacd940b424d8088000000300800000190f8a14cb");
    config.insert(config.end(), record.begin(), record.end());
    FlvBuilder bare(false, true);
    bare.tag(TagType::Video, 0, config).avcFrame(0, true);
    join({save("bare.flv", bare)}, out, {});
    EXPECT_EQ(readMetadata(out).find("width")->number, 720);
    EXPECT_EQ(readMetadata(out).find("height")->number, 576);

    FlvBuilder described(false, true);
    described.metadata(amf0::Value::makeEcmaArray({{"width", amf0::Value::makeNumber(704)}}))
        .tag(TagType::Video, 0, config)
        .avcFrame(0, true);
    join({save("described.flv", described)}, dir / "described-out.flv", {});
    const auto meta = readMetadata(dir / "described-out.flv");
    EXPECT_EQ(meta.find("width")->number, 704) << "the input's own word stands";
    EXPECT_EQ(meta.find("height")->number, 576);
}

TEST_F(Join, HeaderFlagsFollowTheStreamsPresent) {
    FlvBuilder audioOnly(true, true); // the header claims video it does not have
    audioOnly.aacConfig(0).aacFrame(0).aacFrame(23);
    join({save("a.flv", audioOnly)}, out, {});
    EXPECT_EQ(readFile(out)[4], 0x04);
    join({save("v.flv", videoInput({0})), dir / "a.flv"}, dir / "av.flv", {});
    EXPECT_EQ(readFile(dir / "av.flv")[4], 0x05);
}

TEST_F(Join, GoesOnAfterACutOffInputAndSaysHowMuchWasLost) {
    const Bytes whole = videoInput({0, 40, 80}).bytes();
    const Bytes cut(whole.begin(), whole.end() - 30);
    const auto tags =
        joined({save("cut.flv", FlvBuilder(cut)), save("b.flv", videoInput({0, 40}))});
    EXPECT_EQ(frameTimes(tags), (std::vector<std::uint32_t>{0, 40, 80, 120}));
    EXPECT_TRUE(warned("last 25 bytes")) << testing::PrintToString(warnings);
}

TEST_F(Join, RefusesBadInputsAndLeavesNothingBehind) {
    const auto good = save("good.flv", videoInput({0, 40}));
    const Bytes original = readFile(good);
    writeFile(dir / "text.flv", {'n', 'o', 't', ' ', 'F', 'L', 'V'});
    writeFile(dir / "empty.flv", {});
    std::filesystem::create_directory(dir / "folder.flv");
    struct Case {
        std::vector<std::filesystem::path> inputs;
        std::filesystem::path output;
        std::string message;
    };
    const Case cases[] = {
        {{good, dir / "text.flv"}, out, "'" + (dir / "text.flv").string() + "' is not an FLV"},
        {{good, dir / "empty.flv"}, out, "is empty"},
        {{good, dir / "missing.flv"}, out, "does not exist"},
        {{good, dir / "folder.flv"}, out, "not a regular file but a folder"},
        {{good, good}, good, "is one of the inputs"},
        {{good}, dir / "." / "good.flv", "is one of the inputs"},
        {{good}, dir / "no-such-folder" / "out.flv", "cannot write"},
    };
    for (const Case& c : cases) {
        try {
            join(c.inputs, c.output, {});
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(readFile(good), original);
    EXPECT_EQ(dir.names(),
              (std::vector<std::string>{"empty.flv", "folder.flv", "good.flv", "text.flv"}));
}

TEST_F(Join, AnInterruptionHalfwayLeavesNoOutput) {
    const auto a = save("a.flv", FlvBuilder().avcConfig(0).avStream(0, 400, 40, 10, 0));
    JoinOptions options;
    options.progress = [](double done) {
        if (done > 0.5)
            throw Error("interrupted");
    };
    EXPECT_THROW(join({a, a}, out, options), Error);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"a.flv"}));
}

TEST_F(Join, AFullDiskLeavesNoOutput) {
    const auto a = save("a.flv", FlvBuilder().avcConfig(0).avStream(0, 400, 40, 10, 0));
    try {
        FileSizeLimit limit(20000);
        join({a, a}, out, {});
        ADD_FAILURE() << "the write past the limit went unnoticed";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("cannot write"), std::string::npos) << e.what();
    }
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"a.flv"}));
}

} // namespace
} // namespace tl::flv::test
