/*
 * Tests of joining FLV files: each test builds small inputs with FlvBuilder in the fixture's
 * temporary folder, joins them into `out` (mostly through `joined`, which also collects warnings),
 * then reads the output back tag by tag and checks timestamps, headers, metadata and warnings.
 * Three parameterized suites (Rebase, Placement, Restart) feed their case tables through the same
 * test body, with Streams describing an input's frames and building it. Tests of refusals run the
 * join inside expectFailure, check the Diagnostic it names, and then list the folder to show that
 * no output or leftover file stayed. Two tests run a join twice, once with recordLimit 0, to cover
 * both ways the joiner writes its output.
 */
#include "flv/joiner.h"
#include "join_fixture.h"

#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace tl::flv::test {
namespace {

// Gives TEST_F and the parameterized suites one name; `out`, `joined`, `save` and the warning
// helpers all come from JoinOutputFixture and JoinFixture.
class Join : public JoinOutputFixture {};

// 2^24 = 16777216, the first value a 24-bit timestamp field cannot hold; the cases use it to reach
// times past 24 bits and to fake a muxer that wraps there.
constexpr std::uint32_t k2p24 = 1u << 24;

// Two video-only inputs, given as keyframe times, and the video frame times the join must produce.
struct RebaseCase {
    const char* name;
    std::vector<std::uint32_t> first;
    std::vector<std::uint32_t> second;
    std::vector<std::uint32_t> expected;
};

// Lets googletest print a case by its name rather than as raw bytes when a case fails.
void PrintTo(const RebaseCase& c, std::ostream* out) {
    *out << c.name;
}

// Parameterized over RebaseCase while keeping the Join fixture, so each case gets a fresh
// temporary folder and `out`.
class Rebase : public Join, public testing::WithParamInterface<RebaseCase> {};

// videoInput writes an AVC configuration before the keyframes, and frameTimes skips
// configurations, so only the listed times are compared. For example, with BothStartAtZero the
// first input's last frame at 80 lasts 40, so the second input's 0 lands at 120, giving 0, 40, 80,
// 120, 160, 200.
TEST_P(Rebase, PutsEachInputRightAfterTheOneBefore) {
    const RebaseCase& c = GetParam();
    const auto tags =
        joined({save("a.flv", videoInput(c.first)), save("b.flv", videoInput(c.second))});
    EXPECT_EQ(frameTimes(tags), c.expected);
}

// The test name is taken from each case's name field. The gap cases differ only in size: a second
// input starting at 400 after a frame at 80 is pulled back to 120, while one starting at 130 is
// within reach of a continuation and keeps its extra 10. The last case expects times far past
// 2^24, so output times are not cut to 24 bits.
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

// The frames of one input: video decode times with their composition offsets, audio times.
struct Streams {
    // Video decode times in milliseconds, in ascending order, because addFrames merges the two
    // lists by comparing their heads.
    std::vector<std::uint32_t> video;
    // Audio frame times, in ascending order for the same reason.
    std::vector<std::uint32_t> audio;
    // addFrames reads composition[v] for every video frame once this is non-empty, so it then
    // needs at least as many entries as `video`.
    std::vector<std::int32_t> composition = {}; // per video frame; none: all zero

    // Sets the header's audio and video flags from which lists are non-empty and writes each
    // present stream's configuration at 0 (video first) before any frame, so every frame follows
    // its configuration.
    FlvBuilder build() const {
        // An empty stream gets neither a header flag nor a configuration.
        FlvBuilder b(!audio.empty(), !video.empty());
        if (!video.empty())
            b.avcConfig(0);
        if (!audio.empty())
            b.aacConfig(0);
        // Restart reuses addFrames alone to append frames to an already built input, without a
        // second set of configurations.
        addFrames(b);
        return b;
    }
    // In time order, each stream's first frame first when times are equal.
    void addFrames(FlvBuilder& b) const {
        // A two-way merge of the sorted lists. On equal times video goes first (`<=`). For
        // example, video {0, 40} and audio {0, 20} are written as video 0, audio 0, audio 20,
        // video 40.
        std::size_t v = 0, a = 0;
        while (v < video.size() || a < audio.size()) {
            if (a == audio.size() || (v < video.size() && video[v] <= audio[a])) {
                // Only the first video frame is a keyframe, every video frame is given 40 as its
                // third argument, and its composition offset is 0 when `composition` is empty.
                b.avcFrame(video[v], v == 0, 40, composition.empty() ? 0 : composition[v]);
                ++v;
            } else {
                b.aacFrame(audio[a++]);
            }
        }
    }
};

// Both ends are included: steps(0, 1000, 40) gives 26 times, from 0 to 1000.
std::vector<std::uint32_t> steps(std::uint32_t from, std::uint32_t to, std::uint32_t step) {
    std::vector<std::uint32_t> times;
    for (std::uint32_t t = from; t <= to; t += step)
        times.push_back(t);
    return times;
}

// Two inputs and where the second one's first frame of each stream must land in the output.
struct PlacementCase {
    const char* name;
    Streams first;
    Streams second;
    std::optional<std::uint32_t> video; // where the second input's first frame of each lands
    // The same for audio; an empty optional, used where the input has no audio, skips the check.
    std::optional<std::uint32_t> audio;
};

void PrintTo(const PlacementCase& c, std::ostream* out) {
    *out << c.name;
}

// The audio counterpart of frameTimes: audio tags whose second byte is 1 are coded frames, while
// sequence headers carry 0 there, as in isSequenceHeader.
std::vector<std::uint32_t> audioFrameTimes(const std::vector<ReadTag>& tags) {
    std::vector<std::uint32_t> times;
    for (const auto& t : tags)
        if (t.type == static_cast<std::uint8_t>(TagType::Audio) && t.body.size() > 1 &&
            t.body[1] == 1)
            times.push_back(t.time);
    return times;
}

class Placement : public Join, public testing::WithParamInterface<PlacementCase> {};

// The count checks make sure the join dropped or doubled no frame, so index `first.video.size()`
// in the output is the second input's first video frame, and likewise for audio.
TEST_P(Placement, EachStreamGoesOnWhereItEndsAsFarAsTheOthersAllow) {
    const PlacementCase& c = GetParam();
    const auto tags = joined({save("a.flv", c.first.build()), save("b.flv", c.second.build())});
    const auto video = frameTimes(tags);
    const auto audio = audioFrameTimes(tags);
    ASSERT_EQ(video.size(), c.first.video.size() + c.second.video.size());
    ASSERT_EQ(audio.size(), c.first.audio.size() + c.second.audio.size());
    if (c.video) {
        EXPECT_EQ(video[c.first.video.size()], *c.video);
    }
    if (c.audio) {
        EXPECT_EQ(audio[c.first.audio.size()], *c.audio);
    }
}

// Video in 40 ms frames, audio in 20 ms frames. An x264 encoding with B-frames starts its video
// before its audio; the offset that keeps every stream in order is the largest of the streams'
// own (end in the output - first frame in the input).
INSTANTIATE_TEST_SUITE_P(
    Inputs, Placement,
    testing::Values(
        // Video ends at 120, audio at 130: the video decides, and the audio gap is only what
        // the input's own 50 ms lead of video forces.
        PlacementCase{"VideoFirst",
                      {{0, 40, 80}, {50, 70, 90, 110}},
                      {{0, 40, 80}, {50, 70, 90, 110}},
                      120,
                      170},
        // Audio starts 30 ms before video and ends at 100, video at 110: audio decides.
        PlacementCase{"AudioFirst",
                      {{30, 70}, {0, 20, 40, 60, 80}},
                      {{30, 70}, {0, 20, 40, 60, 80}},
                      130,
                      100},
        PlacementCase{"VideoOnly", {{0, 40, 80}, {}}, {{0, 40}, {}}, 120, {}},
        PlacementCase{"AudioOnly", {{}, {0, 20, 40}}, {{}, {0, 20}}, {}, 60},
        PlacementCase{"AudioOnlyFarFromZero", {{}, {0, 20, 40}}, {{}, {90000, 90020}}, {}, 60},
        PlacementCase{
            "VideoOnlyAfterBoth", {{0, 40, 80}, {50, 70, 90, 110}}, {{5, 45}, {}}, 120, {}},
        PlacementCase{
            "AudioOnlyAfterBoth", {{0, 40, 80}, {50, 70, 90, 110}}, {{}, {5, 25}}, {}, 130},
        // The first input's last picture is shown at 80 + 80 = 160 until 200; the second
        // shows its first picture at its timestamp, so it waits for that.
        PlacementCase{
            "ReorderedPictures", {{0, 40, 80}, {}, {40, 40, 80}}, {{0, 40}, {}, {0, 0}}, 200, {}},
        PlacementCase{"TimestampsThatContinue",
                      {{0, 40, 80}, {10, 30, 50, 70, 90}},
                      {{120, 160}, {110, 130}},
                      120,
                      110},
        // A small gap in a continuation is the recording's own and stays.
        PlacementCase{"ContinuationWithAGap",
                      {{0, 40, 80}, {10, 30, 50, 70, 90}},
                      {{135, 175}, {125, 145}},
                      135,
                      125},
        // A frame at the very time of the last one does not continue it: it would be shown
        // twice at once.
        PlacementCase{"EqualTimestampDoesNotContinue", {{0, 40, 80}, {}}, {{80, 120}, {}}, 120, {}},
        PlacementCase{"EqualAudioTimestampDoesNotContinue",
                      {{0, 40, 80}, {10, 30, 50, 70, 90}},
                      {{120, 160}, {90, 110}},
                      140,
                      110},
        // Pictures held back for reordering (decoded I P B B, shown I B B P) after pictures
        // shown at once: decode order needs only a millisecond more than the last frame, and
        // the first picture, shown 80 later, follows the last one 41 after its end (not 80).
        PlacementCase{"PicturesHeldBackAfterNone",
                      {{0, 40, 80}, {}},
                      {{0, 40, 80, 120}, {}, {80, 160, 40, 40}},
                      81,
                      {}},
        // Its sound starts with its first picture: a hole of 41 as well, not 80.
        PlacementCase{"PicturesHeldBackAfterNoneWithSound",
                      {{0, 40, 80}, {0, 20, 40, 60, 80, 100}},
                      {{0, 40, 80, 120}, {80, 100, 120, 140}, {80, 160, 40, 40}},
                      81,
                      161},
        // The other way round presentation decides, as between two parts with reordering.
        PlacementCase{"NoPicturesHeldBackAfterSome",
                      {{0, 40, 80, 120}, {}, {80, 160, 40, 40}},
                      {{0, 40}, {}},
                      240,
                      {}},
        PlacementCase{"PicturesHeldBackOnBothSides",
                      {{0, 40, 80, 120}, {}, {80, 160, 40, 40}},
                      {{0, 40, 80, 120}, {}, {80, 160, 40, 40}},
                      160,
                      {}}),
    [](const auto& param) { return param.param.name; });

// One input whose timestamps go back partway through (`before`, then `tail`, then `after` in a
// single file), joined with a second file that holds `after` alone.
struct RestartCase {
    const char* name;
    Streams before;
    // Frames of the old recording that one stream still sends after the other restarted.
    Streams tail;
    // Appended to the first input after `tail`, and also built on its own as the second input,
    // which is why the test expects its frames twice.
    Streams after;
    std::uint32_t video; // where the restarted part's first frame of each lands
    // The same for the restarted part's first audio frame.
    std::uint32_t audio;
};

void PrintTo(const RestartCase& c, std::ostream* out) {
    *out << c.name;
}

class Restart : public Join, public testing::WithParamInterface<RestartCase> {};

// The first input is before, then tail, then after, all in one builder: build() writes
// configurations only for `before`, and addFrames appends the rest with their own times, so the
// restart sits inside one input.
TEST_P(Restart, StartsASegmentPlacedAfterWhatCameBefore) {
    const RestartCase& c = GetParam();
    FlvBuilder input = c.before.build();
    c.tail.addFrames(input);
    c.after.addFrames(input);
    const auto tags = joined({save("a.flv", input), save("b.flv", c.after.build())});
    const auto video = frameTimes(tags);
    const auto audio = audioFrameTimes(tags);
    // Index of the first frame of the restarted part in the output, counted past every frame of
    // the old recording, including the tail.
    const std::size_t videoBefore = c.before.video.size() + c.tail.video.size();
    const std::size_t audioBefore = c.before.audio.size() + c.tail.audio.size();
    ASSERT_EQ(video.size(), videoBefore + 2 * c.after.video.size());
    ASSERT_EQ(audio.size(), audioBefore + 2 * c.after.audio.size());
    EXPECT_EQ(video[videoBefore], c.video);
    EXPECT_EQ(audio[audioBefore], c.audio);
    // adjacent_find with greater_equal stops at the first pair where a time is not below the next
    // one, so reaching the end means each stream's times strictly increase across the restart and
    // the join.
    for (const auto* times : {&video, &audio})
        EXPECT_TRUE(std::adjacent_find(times->begin(), times->end(), std::greater_equal<>()) ==
                    times->end())
            << "every frame later than the one before: " << testing::PrintToString(*times);
    // Exactly one restart warning, on input 0, with an offset. The second file also starts at 0,
    // but it is a new input and adds no restart warning.
    const auto restarts = warningsOf(Code::TimestampsRestart);
    ASSERT_EQ(restarts.size(), 1u) << testing::PrintToString(warnings);
    EXPECT_EQ(restarts[0].input, 0u);
    EXPECT_TRUE(restarts[0].offset);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, Restart,
    testing::Values(
        // Video ends at 1040, audio at 1030.
        RestartCase{"ResetToZero",
                    {steps(0, 1000, 40), steps(10, 1010, 20)},
                    {},
                    {{0, 40, 80}, {10, 30, 50}},
                    1040,
                    1050},
        // A muxer that counts in 24 bits: 2^24 comes back as 0.
        RestartCase{"WrapAt24Bits",
                    {steps(k2p24 - 1000, k2p24 - 40, 40), steps(k2p24 - 990, k2p24 - 10, 20)},
                    {},
                    {{0, 40}, {10, 30}},
                    1000,
                    1010},
        // Video restarts, audio sends two more old frames first: audio then ends at 1070.
        RestartCase{"OneStreamRestartsFirst",
                    {steps(0, 1000, 40), steps(10, 1010, 20)},
                    {{}, {1030, 1050}},
                    {{0, 40, 80}, {10, 30, 50}},
                    1060,
                    1070}),
    [](const auto& param) { return param.param.name; });

// Each input keeps its own distance between audio and video: the video of the second input starts
// where the first input's last frame ends, and its audio keeps its distance from that.
TEST_F(Join, KeepsTheSkewBetweenAudioAndVideoOfEachInput) {
    // Audio 30 ms behind video in the second input, 10 ms ahead in the first.
    FlvBuilder a;
    // The audio frame at 0 comes before video that starts at 10, so the first input's audio leads
    // by 10.
    a.aacConfig(0).avcConfig(0).aacFrame(0);
    a.avStream(10, 5, 40, 10, -1);
    FlvBuilder b;
    b.avcConfig(0).aacConfig(0).avStream(1000, 5, 40, 10, 30);
    const auto tags = joined({save("a.flv", a), save("b.flv", b)});
    const auto video = frameTimes(tags);
    std::vector<std::uint32_t> audio;
    // Type 8 is audio, and second byte 1 marks a coded AAC frame.
    for (const auto& t : tags)
        if (t.type == 8 && t.body[1] == 1)
            audio.push_back(t.time);
    ASSERT_EQ(video.size(), 10u);
    ASSERT_EQ(audio.size(), 6u);
    // The first input's video starts at 10 and its audio at 0.
    EXPECT_EQ(video[0] - audio[0], 10u);
    EXPECT_EQ(audio[1] - video[5], 30u) << "second input's skew";
    // The first input's last frame is at 10 + 4 × 40 = 170 and lasts 40, so the second input's
    // first frame is at 210.
    EXPECT_EQ(video[5], 10u + 4 * 40 + 40) << "starts where the first input's last frame ends";
}

// Pictures are placed by presentation time (decode time plus composition offset), so an input cut
// inside a group of pictures pushes the next input later than its decode times alone would.
TEST_F(Join, ShowsNoPictureOfAnInputBeforeTheLastOneOfTheInputBefore) {
    // Cut inside a group of pictures: its last decoded frame is shown at 40 + 200.
    FlvBuilder cut(false, true);
    // Frames decoded at 0 and 40, shown at 0 + 80 = 80 and 40 + 200 = 240.
    cut.avcConfig(0).avcFrame(0, true, 40, 80).avcFrame(40, false, 40, 200);
    FlvBuilder whole(false, true);
    whole.avcConfig(0).avcFrame(0, true, 40, 80).avcFrame(40, false, 40, 80);
    // The second input starts at 200 and shows its first picture at 200 + 80 = 280, which is 240 +
    // 40, right after the cut input's last picture ends.
    const auto tags = joined({save("cut.flv", cut), save("whole.flv", whole)});
    // By timestamps alone the second input would start at 80 and show its first picture at
    // 160, before the cut one's last (240, shown for 40).
    EXPECT_EQ(frameTimes(tags), (std::vector<std::uint32_t>{0, 40, 200, 240}));

    // Whole groups need no such gap: the pictures of the next input follow on their own.
    FlvBuilder closed(false, true);
    // The same frames as whole.flv: the second picture is shown at 40 + 80 = 120 until 160, and
    // the next input's first picture, decoded at 80, is shown at 160.
    closed.avcConfig(0).avcFrame(0, true, 40, 80).avcFrame(40, false, 40, 80);
    // whole.flv was saved earlier in this test and is reused by its path.
    EXPECT_EQ(frameTimes(joined({save("closed.flv", closed), dir / "whole.flv"})),
              (std::vector<std::uint32_t>{0, 40, 80, 120}));
}

// The frame at 40 that follows 80 is written at 80, not dropped, and the one TimestampsBack
// warning names input 0.
TEST_F(Join, HoldsTimestampsThatGoBackLevelAndSaysSo) {
    const auto tags = joined({save("a.flv", videoInput({0, 80, 40, 120}))});
    EXPECT_EQ(frameTimes(tags), (std::vector<std::uint32_t>{0, 80, 80, 120}));
    const auto back = warningsOf(Code::TimestampsBack);
    ASSERT_EQ(back.size(), 1u) << testing::PrintToString(warnings);
    EXPECT_EQ(back[0].input, 0u);
}

// One copy already reaches 0x7FFF0000, so a second copy placed after it cannot fit. The failure
// names input 1, and no output file is left.
TEST_F(Join, RefusesToRunPastTheLargestTimestamp) {
    const auto a = save("a.flv", videoInput({0, 0x7FFF0000}));
    EXPECT_EQ(expectFailure([&] { joined({a, a}); }, Code::TooLong).input, 1u);
    EXPECT_FALSE(std::filesystem::exists(out));
}

// Three copies of one input; the counter counts non-script tags with second byte 0, which are
// sequence headers.
TEST_F(Join, WritesAnIdenticalSequenceHeaderOnce) {
    FlvBuilder a;
    a.avcConfig(0).aacConfig(0).avStream(0, 3, 40, 10, 0);
    const auto path = save("a.flv", a);
    const auto tags = joined({path, path, path});
    int configs = 0;
    for (const auto& t : tags)
        configs += t.type != 18 && t.body.size() > 1 && t.body[1] == 0;
    // Only one header per stream, and identical repeats raise no warning.
    EXPECT_EQ(configs, 2) << "one for video, one for audio";
    EXPECT_TRUE(warnings.empty()) << testing::PrintToString(warnings);
}

// Keyframe seeking must land on the configuration in force. The four parts switch video and audio
// configurations, and each keyframe must have the headers in force right before it.
TEST_F(Join, RepeatsEveryConfigurationOfAStreamThatHasSeveralBeforeEachOfItsKeyframes) {
    // Video configuration 2 in the middle part, audio configuration 2 in the last; each part
    // has keyframes at 0 and 80 of its own time.
    const auto part = [](std::uint8_t video, std::uint8_t audio) {
        FlvBuilder b;
        // The configuration numbers passed here are what the expected strings below read back from
        // each header's last byte.
        b.avcConfig(0, video).aacConfig(0, audio).avStream(0, 3, 40, 2, 5);
        return b;
    };
    const auto tags = joined({save("a.flv", part(1, 1)), save("b.flv", part(2, 1)),
                              save("c.flv", part(1, 2)), save("d.flv", part(1, 1))});
    // The video configuration in force and the audio one, at each keyframe: a player that
    // seeks there, in whatever part, must read the configuration in force there.
    std::vector<std::string> seen;
    // Indexes into `tags` of the sequence headers met since the last other tag.
    std::vector<std::size_t> run; // sequence headers right before the current tag
    for (const auto& t : tags) {
        if (isSequenceHeader(t)) {
            // The index comes from the tag's address minus the start of the vector, which is valid
            // because `t` refers to an element of `tags`.
            run.push_back(&t - tags.data());
            continue;
        }
        if (isVideoFrame(t) && t.body[0] >> 4 == 1) {
            std::string before;
            for (std::size_t i : run)
                before += (tags[i].type == 9 ? "v" : "a") + std::to_string(tags[i].body.back());
            seen.push_back(std::to_string(t.time) + ":" + before);
        }
        // Any tag that is not a sequence header ends the run, so only headers directly in front of
        // a keyframe are counted for it.
        run.clear();
    }
    // Both streams have two configurations, so every keyframe of the file, the first part's
    // too, has those in force right before it; where one changes at a join, its header is
    // written there and no second time.
    EXPECT_EQ(seen, (std::vector<std::string>{"0:v1a1", "80:v1a1", "120:v2a1", "200:v2a1",
                                              "240:v1a2", "320:v1a2", "360:a1v1", "440:v1a1"}));
    // Each change is named.
    std::vector<std::pair<std::optional<std::size_t>, Stream>> changes;
    // One warning per stream whose configuration changes at a join: video at input 1 (1 to 2),
    // video and audio at input 2 (back to 1, and 1 to 2), and audio at input 3 (back to 1).
    for (const Diagnostic& w : warningsOf(Code::ConfigChanged))
        changes.emplace_back(w.input, w.stream);
    using Change = decltype(changes)::value_type;
    EXPECT_EQ(changes,
              (std::vector<Change>{
                  {1, Stream::Video}, {2, Stream::Video}, {2, Stream::Audio}, {3, Stream::Audio}}))
        << testing::PrintToString(warnings);

    // Every index entry sends a player to the headers before its keyframe.
    const auto meta = readMetadata(out);
    // The index's file positions, to compare against where seekTargets says a player may start for
    // each keyframe.
    const auto& positions = meta.find("keyframes")->find("filepositions")->numbers;
    const auto targets = seekTargets(tags);
    ASSERT_EQ(positions.size(), 8u);
    ASSERT_EQ(targets.size(), 8u);
    // Each position must be the first header of the run right before its keyframe; seekTargets
    // gives the keyframe's own position only when no header precedes it.
    for (std::size_t i = 0; i < targets.size(); ++i)
        EXPECT_EQ(positions[i], static_cast<double>(targets[i].first)) << seen[i];
}

// Both tags of `hevc` are enhanced video tags whose four-character code is hvc1.
TEST_F(Join, RefusesADifferentCodecNamingBothFilesUnlessForced) {
    FlvBuilder hevc(false, true);
    hevc.tag(TagType::Video, 0, {0x90, 'h', 'v', 'c', '1', 1})
        .tag(TagType::Video, 0, {0x93, 'h', 'v', 'c', '1', 7});
    const auto a = save("a.flv", videoInput({0, 40}));
    const auto b = save("b.flv", hevc);
    // H.264 and HEVC do not join.
    const Diagnostic refused = expectFailure([&] { joined({a, b}); }, Code::CodecDiffers);
    EXPECT_EQ(refused.input, 1u);
    EXPECT_EQ(refused.path, b);
    EXPECT_EQ(refused.codecs, (std::vector<CodecDifference>{
                                  {Stream::Video, fourCc("avc1"), a, 0, fourCc("hvc1")}}));
    // Listing the folder shows that neither the output nor any temporary file was left behind.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"a.flv", "b.flv"}))
        << "no output, no leftovers";

    // Every difference in one message.
    FlvBuilder av;
    av.avcConfig(0).aacConfig(0).avStream(0, 2, 40, 10, 0);
    FlvBuilder legacy;
    // Legacy, non-enhanced tags that differ from `av` in both streams.
    legacy.tag(TagType::Video, 0, {0x12, 0, 0}).tag(TagType::Audio, 0, {0x2F, 0xFF, 0xFB});
    const Diagnostic both = expectFailure(
        [&] {
            joined({save("av.flv", av), save("legacy.flv", legacy)});
        },
        Code::CodecDiffers);
    // Both differences are reported in one failure, video first, and the expected names are the
    // names the codec-name helpers give.
    ASSERT_EQ(both.codecs.size(), 2u) << testing::PrintToString(both);
    EXPECT_EQ(both.codecs[0].stream, Stream::Video);
    EXPECT_EQ(videoCodecName(both.codecs[0].now), "Sorenson H.263");
    EXPECT_EQ(both.codecs[1].stream, Stream::Audio);
    EXPECT_EQ(audioCodecName(both.codecs[1].now), "MP3 (.mp3)");

    // With force set the join goes through, the HEVC tag comes last with its first byte unchanged,
    // and the one CodecDiffersForced warning carries the same codec list as the refusal.
    JoinOptions force;
    force.force = true;
    const auto tags = joined({a, b}, force);
    EXPECT_EQ(tags.back().body[0], 0x93);
    const auto forced = warningsOf(Code::CodecDiffersForced);
    ASSERT_EQ(forced.size(), 1u) << testing::PrintToString(warnings);
    EXPECT_EQ(forced[0].input, 1u);
    EXPECT_EQ(forced[0].codecs, refused.codecs);
}

TEST_F(Join, PassesTagsItCannotReadThroughUntouched) {
    // A filtered (encrypted) body would read as an HEVC frame, which the H.264 before it would
    // refuse; a tag of an unknown kind has no header of ours at all.
    auto a = videoInput({0, 40});
    FlvBuilder b(videoInput({0}).bytes());
    // Byte offset where the next tag will start, used to set a bit in that tag's header once it is
    // written.
    const std::size_t encryptedAt = b.bytes().size();
    b.tag(TagType::Video, 40, {0x1C, 1, 0, 0, 0});
    Bytes bytes = b.bytes();
    // 0x20 in a tag's first byte is the FLV filter flag; the bytes are edited and a new builder is
    // made from them so further tags can be added after it.
    bytes.at(encryptedAt) |= 0x20; // the filter bit
    b = FlvBuilder(bytes);
    b.tag(static_cast<TagType>(15), 50, {0xDE, 0xAD});
    // Input a's frames end at 40 + 40 = 80, so b's tags move by 80: the tag at 40 lands at 120 and
    // the one at 50 lands at 130.
    const auto tags = joined({save("a.flv", a), save("b.flv", b)});
    ASSERT_GE(tags.size(), 2u);
    const ReadTag& encrypted = tags[tags.size() - 2];
    EXPECT_EQ(encrypted.body, (Bytes{0x1C, 1, 0, 0, 0}));
    EXPECT_EQ(encrypted.time, 120u);
    // The filter bit of the output tag header is still set, so the tag is copied rather than
    // rewritten as a plain frame.
    EXPECT_EQ(readFile(out)[encrypted.position] & 0x20, 0x20) << "still marked encrypted";
    EXPECT_EQ(tags.back().type, 15);
    EXPECT_EQ(tags.back().body, (Bytes{0xDE, 0xAD}));
    EXPECT_EQ(tags.back().time, 130u);
}

// A tag that does not match the input's AVC stream is dropped, and one StrayCodecTag warning
// reports it.
TEST_F(Join, DropsATagThatContradictsTheCodecOfItsInput) {
    FlvBuilder damaged(videoInput({0, 40}).bytes());
    damaged.tag(TagType::Video, 80, {0x1A, 0xFF, 0xFF}).avcFrame(120, false);
    const auto path = save("damaged.flv", damaged);
    // The stray tag sat at 80, so only frames 0, 40 and 120 remain, with their own times.
    EXPECT_EQ(frameTimes(joined({path})), (std::vector<std::uint32_t>{0, 40, 120}));
    const auto tags = readTags(out);
    EXPECT_EQ(std::count_if(tags.begin(), tags.end(), [](const ReadTag& t) { return t.type == 9; }),
              4)
        << "configuration and three frames";
    const auto stray = warningsOf(Code::StrayCodecTag);
    ASSERT_EQ(stray.size(), 1u) << testing::PrintToString(warnings);
    // The warning's offset is the stray tag's place in the input file, right after the undamaged
    // bytes.
    EXPECT_EQ(stray[0].offset, videoInput({0, 40}).bytes().size());
    ASSERT_EQ(stray[0].codecs.size(), 1u);
    EXPECT_EQ(stray[0].codecs[0].before, fourCc("avc1"));

    JoinOptions force; // the user asked for mixed codecs: nothing is dropped
    force.force = true;
    // With force set, the stray tag is kept, so the output has exactly one tag more.
    EXPECT_EQ(joined({path}, force).size(), tags.size() + 1);
}

// The end-of-sequence marker (video second byte 2) of inner inputs is dropped, and only the final
// input's marker stays, as the last tag.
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

// The output's metadata keeps the first input's own keys, replaces its stale values with figures
// measured from the output, and indexes every keyframe.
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
    // The second input's metadata tag is not copied; only the first input's keys appear.
    EXPECT_EQ(meta.find("secondsKey"), nullptr) << "only the first input's keys";
    EXPECT_EQ(tags.back().type, 18);
    // The first input's twelve frames of 40 end at 480, so the cue point at 100 moves to 580.
    EXPECT_EQ(tags.back().time, 480u + 100u) << "cue point moved with its input";

    std::uint64_t videoBytes = 0, audioBytes = 0, scriptBytes = 0;
    std::vector<std::pair<double, double>> keyframes;
    for (const auto& t : tags) {
        // Each type's byte count is its tag header plus its body, without the PreviousTagSize
        // field.
        const std::uint64_t size = TagHeader::kSize + t.body.size();
        (t.type == 9 ? videoBytes : t.type == 8 ? audioBytes : scriptBytes) += size;
        if (isVideoFrame(t) && t.body[0] >> 4 == 1)
            keyframes.emplace_back(t.time / 1000.0, static_cast<double>(t.position));
    }
    EXPECT_EQ(meta.find("filesize")->number, static_cast<double>(std::filesystem::file_size(out)));
    EXPECT_EQ(meta.find("videosize")->number, static_cast<double>(videoBytes));
    EXPECT_EQ(meta.find("audiosize")->number, static_cast<double>(audioBytes));
    EXPECT_EQ(meta.find("datasize")->number, static_cast<double>(scriptBytes));
    // The last frame is at 480 + 6 × 40 = 720 and lasts 40, so the duration is 0.76 seconds.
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
    // Twelve frames give three keyframes and seven give two; times are in seconds and positions
    // are output byte offsets.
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

// When the input has no metadata of its own, the picture size is read from the AVC configuration
// record; a width given in the input's metadata wins.
TEST_F(Join, FillsInThePictureSizeOnlyWhereTheFirstInputLeavesItOut) {
    Bytes config{0x17, 0, 0, 0, 0};
    const Bytes record =
        fromHex("0164001effe100186764001eacd940b424d8088000000300800000190f8a14cb");
    config.insert(config.end(), record.begin(), record.end());
    FlvBuilder bare(false, true);
    bare.tag(TagType::Video, 0, config).avcFrame(0, true);
    // Default options and no warning sink, since this test checks only the metadata.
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

// Each case lists the fields the output metadata must hold after joining the input with itself,
// whether measured from the streams or taken from the input's own metadata.
TEST_F(Join, FillsEveryFieldTheStreamsDetermineWhereTheFirstInputLeavesItOut) {
    using amf0::Value;
    // Sorenson H.263 at 250x130 and 10 frames a second, MP3 at 22 kHz, 16-bit mono.
    const Bytes sorensonKey = fromHex("1200008400"
                                      "7d41122620");
    FlvBuilder legacy;
    for (std::uint32_t t = 0; t < 300; t += 100)
        legacy.tag(TagType::Video, t, sorensonKey).tag(TagType::Audio, t, {0x2A, 0xFF, 0xFB});
    // H.264 at 720x576 and 25 frames a second, AAC at 22 kHz mono.
    Bytes avcConfig{0x17, 0, 0, 0, 0};
    const Bytes record =
        fromHex("0164001effe100186764001eacd940b424d8088000000300800000190f8a14cb");
    avcConfig.insert(avcConfig.end(), record.begin(), record.end());
    FlvBuilder modern;
    modern.tag(TagType::Video, 0, avcConfig).tag(TagType::Audio, 0, {0xAF, 0, 0x13, 0x88});
    modern.avStream(0, 5, 40, 10, 0);

    struct Case {
        const char* name;
        FlvBuilder input;
        std::vector<std::pair<const char*, Value>> fields;
    };
    const Case cases[] = {
        {"legacy",
         legacy,
         {{"videocodecid", Value::makeNumber(2)},
          {"width", Value::makeNumber(250)},
          {"height", Value::makeNumber(130)},
          {"framerate", Value::makeNumber(10)},
          {"audiocodecid", Value::makeNumber(2)},
          {"audiosamplerate", Value::makeNumber(22050)},
          {"audiosamplesize", Value::makeNumber(16)},
          {"stereo", Value::makeBoolean(false)}}},
        {"H.264 and AAC",
         modern,
         {{"videocodecid", Value::makeNumber(7)},
          {"width", Value::makeNumber(720)},
          {"height", Value::makeNumber(576)},
          {"framerate", Value::makeNumber(25)},
          {"audiocodecid", Value::makeNumber(10)},
          {"audiosamplerate", Value::makeNumber(22050)},
          {"stereo", Value::makeBoolean(false)}}},
        {"described",
         FlvBuilder(FlvBuilder()
                        .metadata(Value::makeEcmaArray({{"framerate", Value::makeNumber(30)},
                                                        {"stereo", Value::makeBoolean(true)}}))
                        .bytes())
             .tag(TagType::Video, 0, sorensonKey)
             .tag(TagType::Audio, 0, {0x2A, 0xFF, 0xFB})
             .tag(TagType::Video, 100, sorensonKey),
         {{"framerate", Value::makeNumber(30)},
          {"stereo", Value::makeBoolean(true)},
          {"width", Value::makeNumber(250)}}},
    };
    // The same names (in.flv and out) are reused for each case, and `out` is removed at the end of
    // each round so every case starts with no output.
    for (const Case& c : cases) {
        const auto input = save("in.flv", c.input);
        join({input, input}, out, {});
        const Value meta = readMetadata(out);
        for (const auto& [key, value] : c.fields) {
            const Value* got = meta.find(key);
            EXPECT_TRUE(got && *got == value) << c.name << ": " << key;
        }
        std::filesystem::remove(out);
    }

    // Nothing is said of a stream that is not there.
    join({save("a.flv", FlvBuilder().aacConfig(0).aacFrame(0).aacFrame(23))}, out, {});
    const Value audioOnly = readMetadata(out);
    // An audio-only output has no video keys at all, not even with zero values, while audiosize is
    // present.
    for (const char* key : {"videocodecid", "width", "framerate", "videosize"})
        EXPECT_EQ(audioOnly.find(key), nullptr) << key;
    EXPECT_NE(audioOnly.find("audiosize"), nullptr);
}

// Real configurations and frames (see codec_config_test.cpp) in enhanced tags.
TEST_F(Join, FillsThePictureSizeAndAudioFormatOfTheNewerCodecs) {
    using amf0::Value;
    using VP = VideoPacketType;
    using AP = AudioPacketType;
    const Bytes hvcC = fromHex(
        "0101600000009000000000003cf000fcfdf8f800000f03a00001001840010c01ffff016000000300900000030"
        "00003003c959809a10001002a42010101600000030090000003000003003ca00a480b9c9596566924caf01680"
        "80000003008000000c84a2000100074401c172b46240");
    const Bytes av1C = fromHex("81000c000a0b000000043d06d4daf90040");
    const Bytes vp9Key = fromHex("824983420014100b560838241c184a0006b07f91e338b7df");
    const Bytes opusHead = fromHex("4f707573486561640106380180bb00000000010402000401020305");
    const Bytes streamInfo = fromHex(
        "664c614300000022200020000001e60008a817700b7000002580872e399b1ba544eef59b05c7f1a2d77f");
    const Bytes ac3 = fromHex("0b77b50b1e40ebf8403eff99ff0841fc");
    struct Case {
        const char* name;
        FlvBuilder input;
        double width, height, rate, sampleSize;
        bool stereo;
    };
    // Five pairs of video and audio tags at 0 to 160, step 40, with only the frame at 0 marked as
    // a keyframe.
    const auto withFrames = [](FlvBuilder b, const char(&video)[5], const Bytes& frame,
                               const char(&audio)[5], const Bytes& sound) {
        for (std::uint32_t t = 0; t < 200; t += 40)
            b.exVideo(t, video, VP::CodedFrames, t == 0, frame)
                .exAudio(t, audio, AP::CodedFrames, sound);
        return b;
    };
    Bytes hevcFrame{0, 0, 0};
    hevcFrame.insert(hevcFrame.end(), 10, 0x26);
    const Case cases[] = {
        {"HEVC and Opus",
         withFrames(FlvBuilder()
                        .exVideo(0, "hvc1", VP::SequenceStart, true, hvcC)
                        .exAudio(0, "Opus", AP::SequenceStart, opusHead),
                    "hvc1", hevcFrame, "Opus", {0xFC, 0xFF, 0xFE}),
         322, 182, 48000, 16, true},
        {"AV1 and FLAC",
         withFrames(FlvBuilder()
                        .exVideo(0, "av01", VP::SequenceStart, true, av1C)
                        .exAudio(0, "fLaC", AP::SequenceStart, streamInfo),
                    "av01", {0x12, 0x00}, "fLaC", {0xFF, 0xF8, 0x69}),
         322, 182, 96000, 24, true},
        // Neither has a configuration that tells it: the first keyframe and frame do.
        {"VP9 and AC-3",
         withFrames(FlvBuilder().exVideo(0, "vp09", VP::SequenceStart, true,
                                         fromHex("01000000010b870202000000")),
                    "vp09", vp9Key, "ac-3", ac3),
         322, 182, 48000, 16, true},
    };
    for (const Case& c : cases) {
        const auto input = save("in.flv", c.input);
        join({input, input}, out, {});
        const Value meta = readMetadata(out);
        // Returns -1 when the key is missing or is not a number, so a failed expectation shows a
        // value instead of dereferencing null.
        const auto number = [&meta](const char* key) {
            const Value* v = meta.find(key);
            return v && v->type == amf0::Type::Number ? v->number : -1.0;
        };
        EXPECT_EQ(number("width"), c.width) << c.name;
        EXPECT_EQ(number("height"), c.height) << c.name;
        EXPECT_EQ(number("audiosamplerate"), c.rate) << c.name;
        EXPECT_EQ(number("audiosamplesize"), c.sampleSize) << c.name;
        const Value* stereo = meta.find("stereo");
        EXPECT_TRUE(stereo && stereo->boolean == c.stereo) << c.name;
        std::filesystem::remove(out);
    }
}

// Byte 4 of the FLV header holds the stream flags: 0x04 for audio, 0x01 for video. The output sets
// them from the streams it actually writes, not from the input's header.
TEST_F(Join, HeaderFlagsFollowTheStreamsPresent) {
    FlvBuilder audioOnly(true, true); // the header claims video it does not have
    audioOnly.aacConfig(0).aacFrame(0).aacFrame(23);
    join({save("a.flv", audioOnly)}, out, {});
    // The input's header claimed video as well, but only the audio flag is set in the output.
    EXPECT_EQ(readFile(out)[4], 0x04);
    join({save("v.flv", videoInput({0})), dir / "a.flv"}, dir / "av.flv", {});
    EXPECT_EQ(readFile(dir / "av.flv")[4], 0x05);
}

TEST_F(Join, GoesOnAfterACutOffInputAndSaysHowMuchWasLost) {
    const Bytes whole = videoInput({0, 40, 80}).bytes();
    // The last 30 bytes are cut, which removes the input's last frame.
    const Bytes cut(whole.begin(), whole.end() - 30);
    const auto tags =
        joined({save("cut.flv", FlvBuilder(cut)), save("b.flv", videoInput({0, 40}))});
    // The cut input keeps only its frames at 0 and 40, so the next input follows at 80 with no
    // hole.
    EXPECT_EQ(frameTimes(tags), (std::vector<std::uint32_t>{0, 40, 80, 120}));
    const auto cutOff = warningsOf(Code::CutOffTail);
    ASSERT_EQ(cutOff.size(), 1u) << testing::PrintToString(warnings);
    EXPECT_EQ(cutOff[0].input, 0u);
    EXPECT_EQ(cutOff[0].count, 25u);
}

// Each refusal must name the file concerned, its place among the inputs, and whether it is the
// output, and must leave no file behind.
TEST_F(Join, RefusesBadInputsAndLeavesNothingBehind) {
    const auto good = save("good.flv", videoInput({0, 40}));
    const Bytes original = readFile(good);
    writeFile(dir / "text.flv", {'n', 'o', 't', ' ', 'F', 'L', 'V'});
    writeFile(dir / "empty.flv", {});
    std::filesystem::create_directory(dir / "folder.flv");
    // The file named: the input refused, or the output.
    struct Case {
        std::vector<std::filesystem::path> inputs;
        std::filesystem::path output;
        Code code;
        std::optional<std::size_t> input;
        std::filesystem::path named;
    };
    const auto noFolder = dir / "no-such-folder" / "out.flv";
    // The second OutputIsInput case spells the same file with "." in its path; CannotCreate has no
    // input, and it names the output.
    const Case cases[] = {
        {{good, dir / "text.flv"}, out, Code::NotFlv, 1, dir / "text.flv"},
        {{good, dir / "empty.flv"}, out, Code::Empty, 1, dir / "empty.flv"},
        {{good, dir / "missing.flv"}, out, Code::NotFound, 1, dir / "missing.flv"},
        {{good, dir / "folder.flv"}, out, Code::NotRegularFile, 1, dir / "folder.flv"},
        {{good, good}, good, Code::OutputIsInput, 0, good},
        {{good}, dir / "." / "good.flv", Code::OutputIsInput, 0, dir / "." / "good.flv"},
        {{good}, noFolder, Code::CannotCreate, std::nullopt, noFolder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        const Diagnostic refused = expectFailure([&] { join(c.inputs, c.output, {}); }, c.code);
        EXPECT_EQ(refused.input, c.input);
        EXPECT_EQ(refused.output, c.named == c.output);
        EXPECT_EQ(refused.path, c.named);
    }
    // Refusals do not modify the good input.
    EXPECT_EQ(readFile(good), original);
    EXPECT_EQ(dir.names(),
              (std::vector<std::string>{"empty.flv", "folder.flv", "good.flv", "text.flv"}));
}

// Inputs with no frames add nothing. If every input has none, the join is refused with no output;
// otherwise each frameless input is named in a warning.
TEST_F(Join, SaysWhichInputsHoldNoFramesAndRefusesAnOutputWithoutAny) {
    using amf0::Value;
    const auto headerOnly = save("header.flv", FlvBuilder());
    const auto metadataOnly = save(
        "meta.flv", FlvBuilder().metadata(Value::makeEcmaArray({{"x", Value::makeNumber(1)}})));
    const auto configOnly = save("config.flv", FlvBuilder().avcConfig(0).aacConfig(0));
    const std::vector<std::filesystem::path> frameless{headerOnly, metadataOnly, configOnly};
    expectFailure([&] { joined(frameless); }, Code::NothingToJoin);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"config.flv", "header.flv", "meta.flv"}));

    warnings.clear();
    const auto a = save("a.flv", videoInput({0, 40}));
    // The frameless inputs between the two copies add no time, so the second copy follows right at
    // 80.
    const auto tags = joined({a, headerOnly, metadataOnly, configOnly, a});
    EXPECT_EQ(frameTimes(tags), (std::vector<std::uint32_t>{0, 40, 80, 120}));
    // The header alone holds no tags at all; the others hold tags, but no frame.
    std::vector<std::pair<std::optional<std::size_t>, Code>> named;
    for (const Diagnostic& w : warnings)
        named.emplace_back(w.input, w.code);
    using Named = decltype(named)::value_type;
    EXPECT_EQ(named,
              (std::vector<Named>{{1, Code::NoTags}, {2, Code::NoFrames}, {3, Code::NoFrames}}))
        << testing::PrintToString(warnings);
}

// An exception thrown from the progress callback once more than half is done ends the join, and no
// output or part file stays.
TEST_F(Join, AnInterruptionHalfwayLeavesNoOutput) {
    const auto a = save("a.flv", FlvBuilder().avcConfig(0).avStream(0, 400, 40, 10, 0));
    JoinOptions options;
    options.progress = [](double done) {
        if (done > 0.5)
            throw Error({.code = Code::Interrupted});
    };
    EXPECT_THROW(join({a, a}, out, options), Error);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"a.flv"}));
}

TEST_F(Join, WritesTheSameBytesWhetherItRecordedWhatToWriteOrReadsTheTagsAgain) {
    // Sixty frames make enough tags for the size check at the end.
    const Bytes stream = FlvBuilder().avcConfig(0).aacConfig(0).avStream(0, 60, 40, 10, 5).bytes();
    Bytes badTrailer = stream; // the last tag's PreviousTagSize is wrong: its tag is rewritten
    storeU32(&badTrailer[badTrailer.size() - 4], 7);
    Bytes damaged = stream; // five stray bytes after the first tag
    // 13 is the 9-byte file header plus the first PreviousTagSize; 11 is a tag header, whose
    // 24-bit data size starts at byte 14; the final 4 is that tag's PreviousTagSize.
    const std::size_t firstTagEnd = 13 + 11 + loadU24(&stream[14]) + 4;
    damaged.insert(damaged.begin() + static_cast<std::ptrdiff_t>(firstTagEnd), 5, 0xEE);
    const auto plain = save("plain.flv", FlvBuilder(stream));
    const auto later =
        save("later.flv",
             FlvBuilder().avcConfig(0).aacConfig(0).avStream(5000, 30, 40, 10, -3).avcEnd(6200));
    const auto other = save("other.flv", videoInput({0, 40, 80}, 2));
    struct Case {
        const char* name;
        std::vector<std::filesystem::path> inputs;
    };
    const Case cases[] = {
        {"continuing, with an end marker", {plain, later}},
        {"the same input twice", {plain, plain, plain}},
        {"another configuration, repeated at its keyframes", {later, other, plain}},
        {"a wrong PreviousTagSize", {plain, save("trailer.flv", FlvBuilder(badTrailer))}},
        {"damage", {save("damaged.flv", FlvBuilder(damaged)), plain}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JoinOptions again;
        // recordLimit 0 makes the joiner read the tags again while writing, and the second run
        // uses the default, so the two outputs must match byte for byte.
        again.recordLimit = 0;
        joined(c.inputs, again);
        const Bytes readTwice = readFile(out);
        const auto tags = joined(c.inputs);
        EXPECT_EQ(readFile(out), readTwice);
        EXPECT_GT(tags.size(), 30u);
    }
}

// A file changed between planning and copying is refused, whichever way the join writes.
TEST_F(Join, AnInputRewrittenAfterThePlanIsNotCopied) {
    const auto a = save("a.flv", FlvBuilder().avcConfig(0).avStream(0, 400, 40, 10, 0));
    const auto b = save("b.flv", FlvBuilder().avcConfig(0).avStream(16000, 400, 40, 10, 0));
    for (const std::size_t limit : {JoinOptions{}.recordLimit, std::size_t{0}}) {
        SCOPED_TRACE(limit);
        // Another recording of the same size written over b while a is copied.
        Bytes changed = readFile(b);
        // One byte is flipped, so the size stays the same.
        changed[changed.size() / 2] ^= 0xFF;
        const auto planned = std::filesystem::last_write_time(b);
        JoinOptions options;
        options.recordLimit = limit;
        // The callback changes b on its first call only; it also sets b's modification time two
        // seconds after the planned one.
        options.progress = [&, done = false](double) mutable {
            if (std::exchange(done, true))
                return;
            writeFile(b, changed);
            std::filesystem::last_write_time(b, planned + std::chrono::seconds(2));
        };
        // The rewrite must not go unnoticed.
        const Diagnostic noticed = expectFailure(
            [&] {
                join({a, b}, out, options);
            },
            Code::InputChanged);
        EXPECT_EQ(noticed.input, 1u);
        EXPECT_EQ(noticed.path, b);
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"a.flv", "b.flv"}));
        // b now holds a's bytes, so the next round plans a different b and changes it again.
        writeFile(b, readFile(a)); // any file, to be written over again
    }
}

// A file that goes away under a running join is one the join cannot read: the message names
// it and its place among the inputs, in the joiner's own words, whichever way the join writes.
TEST_F(Join, AnInputDeletedWhileTheJoinRunsIsNamedInItsOwnWords) {
    const auto build = [] { return FlvBuilder().avcConfig(0).avStream(0, 400, 40, 10, 0); };
    for (const std::size_t limit : {JoinOptions{}.recordLimit, std::size_t{0}}) {
        SCOPED_TRACE(limit);
        const std::vector<std::filesystem::path> inputs{
            save("a.flv", build()), save("b.flv", build()), save("c.flv", build()),
            save("d.flv", build())};
        JoinOptions options;
        options.recordLimit = limit;
        // The first progress call deletes the last input before the join has reached it.
        options.progress = [&, done = false](double) mutable {
            if (!std::exchange(done, true))
                std::filesystem::remove(inputs[3]);
        };
        const Diagnostic gone = expectFailure([&] { join(inputs, out, options); }, Code::NotFound);
        EXPECT_EQ(gone.input, 3u);
        EXPECT_FALSE(gone.output);
        EXPECT_EQ(gone.path, inputs[3]);
        // The deleted input and the output are both gone, and the others stay.
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"a.flv", "b.flv", "c.flv"}));
    }
}

// A per-process file size limit makes writes to the output fail partway, like a full disk.
TEST_F(Join, AFullDiskLeavesNoOutput) {
#ifdef _WIN32
    GTEST_SKIP() << kNoFileSizeLimit;
#else
    const auto a = save("a.flv", FlvBuilder().avcConfig(0).avStream(0, 400, 40, 10, 0));
    // The write past the limit must not go unnoticed.
    const Diagnostic full = expectFailure(
        [&] {
            // The limit lasts only inside the lambda; its destructor restores the saved limit when
            // the lambda returns or throws.
            FileSizeLimit limit(20000);
            join({a, a}, out, {});
        },
        Code::CannotWrite);
    EXPECT_TRUE(full.output);
    // The error names the output path the caller gave, not the temporary file written first, and
    // the folder shows that file is removed too.
    EXPECT_EQ(full.path, out) << "the output, not its part file";
    EXPECT_FALSE(full.input);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"a.flv"}));
#endif
}

} // namespace
} // namespace tl::flv::test
