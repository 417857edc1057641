// Tracks and their configurations across a join: enhanced multitrack packets, configurations
// compared by what they hold, and the sequence headers a player needs wherever it enters.

#include "flv/append.h"
#include "flv/joiner.h"
#include "join_fixture.h"

#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tl::flv::test {
namespace {

using VP = VideoPacketType;
using AP = AudioPacketType;

// A video or audio tag of the output as a player reads it: its kind, the track of its first
// (or only) part and what it is.
struct Seen {
    Stream stream = Stream::Video;
    std::uint8_t track = 0;
    PacketRole role = PacketRole::Other;
    bool keyframe = false;
    std::uint32_t time = 0;
};

std::vector<Seen> media(const std::vector<ReadTag>& tags) {
    std::vector<Seen> seen;
    for (const ReadTag& t : tags) {
        if (t.type == static_cast<std::uint8_t>(TagType::Video)) {
            const VideoTag v = parseVideoTag(t.body);
            seen.push_back({Stream::Video, v.first.id, v.role, v.keyframe, t.time});
        } else if (t.type == static_cast<std::uint8_t>(TagType::Audio)) {
            const AudioTag a = parseAudioTag(t.body);
            seen.push_back({Stream::Audio, a.first.id, a.role, false, t.time});
        }
    }
    return seen;
}

// How many sequence headers the output holds for each track, as "v0", "a1" and so on.
std::map<std::string, int> headerCounts(const std::vector<ReadTag>& tags) {
    std::map<std::string, int> counts;
    for (const Seen& s : media(tags)) {
        std::string key(1, s.stream == Stream::Video ? 'v' : 'a');
        key += std::to_string(s.track);
        if (s.role == PacketRole::SequenceHeader)
            ++counts[key];
    }
    return counts;
}

// The first frame time of `track` of each stream after `skip` of its frames.
std::uint32_t frameTime(const std::vector<ReadTag>& tags, Stream stream, std::uint8_t track,
                        std::size_t skip) {
    for (const Seen& s : media(tags))
        if (s.stream == stream && s.track == track && s.role == PacketRole::Frame && skip-- == 0)
            return s.time;
    ADD_FAILURE() << "no such frame";
    return 0;
}

// What each track's sequence headers carry: its configuration record.
struct Header {
    Stream stream = Stream::Video;
    std::uint8_t track = 0;
    Bytes record;
};

std::vector<Header> headersOf(const ReadTag& t) {
    std::vector<Header> headers;
    const auto add = [&](Stream stream, const std::vector<TrackPart>& parts) {
        for (const TrackPart& p : parts)
            headers.push_back(
                {stream, p.id,
                 Bytes(t.body.begin() + static_cast<std::ptrdiff_t>(p.offset),
                       p.end == kToTheEnd ? t.body.end()
                                          : t.body.begin() + static_cast<std::ptrdiff_t>(p.end))});
    };
    if (t.type == static_cast<std::uint8_t>(TagType::Video)) {
        const VideoTag v = parseVideoTag(t.body);
        if (v.role == PacketRole::SequenceHeader)
            add(Stream::Video, videoTracks(t.body, v));
    } else if (t.type == static_cast<std::uint8_t>(TagType::Audio)) {
        const AudioTag a = parseAudioTag(t.body);
        if (a.role == PacketRole::SequenceHeader)
            add(Stream::Audio, audioTracks(t.body, a));
    }
    return headers;
}

// A player that enters the file at an index entry has read whatever it read before; for every
// track that the file holds in more than one configuration, the header it reads between the
// entry and the keyframe must be the keyframe's own: the one in force there for a player that
// read the file from its start. The problems, one line each.
std::vector<std::string> seekProblems(const std::filesystem::path& file) {
    const auto tags = readTags(file);
    using Key = std::pair<Stream, std::uint8_t>;
    std::map<Key, std::vector<Bytes>> configurations;      // each track's, once each
    std::map<std::uint64_t, std::map<Key, Bytes>> inForce; // at each keyframe, by position
    std::map<Key, Bytes> current;
    for (const ReadTag& t : tags) {
        for (Header& h : headersOf(t)) {
            const Key key{h.stream, h.track};
            auto& seen = configurations[key];
            if (!h.record.empty() && std::find(seen.begin(), seen.end(), h.record) == seen.end())
                seen.push_back(h.record);
            if (!h.record.empty())
                current[key] = std::move(h.record);
        }
        if (t.type == static_cast<std::uint8_t>(TagType::Video) && parseVideoTag(t.body).keyframe)
            inForce[t.position] = current;
    }
    std::vector<std::string> problems;
    const amf0::Value meta = readMetadata(file);
    for (const double entry : meta.find("keyframes")->find("filepositions")->numbers) {
        std::map<Key, Bytes> read;
        auto t = std::find_if(tags.begin(), tags.end(), [&](const ReadTag& tag) {
            return tag.position == static_cast<std::uint64_t>(entry);
        });
        for (; t != tags.end() && !inForce.contains(t->position); ++t)
            for (Header& h : headersOf(*t))
                read[{h.stream, h.track}] = std::move(h.record);
        if (t == tags.end()) {
            problems.push_back("no keyframe after the entry at " + std::to_string(entry));
            continue;
        }
        for (const auto& [key, record] : inForce[t->position]) {
            const auto got = read.find(key);
            if (configurations[key].size() > 1 && (got == read.end() || got->second != record))
                problems.push_back(
                    std::string(key.first == Stream::Video ? "video" : "audio") + " track " +
                    std::to_string(key.second) + " at the keyframe of " + std::to_string(t->time) +
                    " ms: " + (got == read.end() ? "no header" : "another configuration") +
                    " after the entry");
        }
    }
    return problems;
}

// HEVC coded frames with a composition time of 0 (the data after the header starts with it).
Bytes hevcFrame(std::uint8_t fill) {
    return {0, 0, 0, fill, fill};
}

class Tracks : public JoinOutputFixture {};

// A server that records an extra rendition writes it as a multitrack packet of its track.
TEST_F(Tracks, APartInAnotherTrackIsPlacedRightAfterThePartBefore) {
    for (const std::uint8_t track : {1, 2}) {
        SCOPED_TRACE(int{track});
        // Three seconds of HEVC in the track, then a part in plain packets.
        FlvBuilder rendition(false, true);
        rendition.exVideo(0, "hvc1", VP::SequenceStart, true, {1, 2, 3}, track);
        for (std::uint32_t t = 0; t < 3000; t += 40)
            rendition.exVideo(t, "hvc1", VP::CodedFrames, t % 1000 == 0, hevcFrame(1), track);
        FlvBuilder plain(false, true);
        plain.exVideo(0, "hvc1", VP::SequenceStart, true, {1, 2, 3});
        for (std::uint32_t t = 0; t < 400; t += 40)
            plain.exVideo(t, "hvc1", VP::CodedFrames, t == 0, hevcFrame(2));
        const auto tags = joined({save("rendition.flv", rendition), save("plain.flv", plain)});
        EXPECT_EQ(frameTime(tags, Stream::Video, 0, 0), 3000u);
        EXPECT_TRUE(warnings.empty()) << testing::PrintToString(warnings);
    }
}

// Video in tracks 0 to 2, audio in tracks 0 and 1, each track with a configuration of its own;
// track 0 in plain packets, the others in one-track multitrack packets.
FlvBuilder threeRenditions(std::uint32_t start) {
    FlvBuilder b;
    for (std::uint8_t track = 0; track < 3; ++track)
        b.exVideo(start, "hvc1", VP::SequenceStart, true, {1, track},
                  track ? std::optional(track) : std::nullopt);
    b.aacConfig(start);
    b.exAudio(start, "mp4a", AP::SequenceStart, {0x11, 0x90}, 1);
    for (std::uint32_t i = 0; i < 20; ++i) {
        const std::uint32_t t = start + i * 40;
        for (std::uint8_t track = 0; track < 3; ++track)
            b.exVideo(t, "hvc1", VP::CodedFrames, i % 10 == 0, hevcFrame(track),
                      track ? std::optional(track) : std::nullopt);
        b.aacFrame(t + 5);
        b.exAudio(t + 5, "mp4a", AP::CodedFrames, {0x21, 0x22}, 1);
    }
    return b;
}

TEST_F(Tracks, EachTrackKeepsItsOwnConfigurationWrittenOnce) {
    const auto a = save("a.flv", threeRenditions(0));
    const auto b = save("b.flv", threeRenditions(90000));
    const auto tags = joined({a, b, a});
    EXPECT_EQ(headerCounts(tags),
              (std::map<std::string, int>{{"a0", 1}, {"a1", 1}, {"v0", 1}, {"v1", 1}, {"v2", 1}}));
    EXPECT_TRUE(warnings.empty()) << testing::PrintToString(warnings);
    // Every track of the second input goes on where that track ends.
    for (std::uint8_t track = 0; track < 3; ++track)
        EXPECT_EQ(frameTime(tags, Stream::Video, track, 20), 800u) << int{track};
    for (std::uint8_t track = 0; track < 2; ++track)
        EXPECT_EQ(frameTime(tags, Stream::Audio, track, 20), 805u) << int{track};
    // The frame rate of a track, not of the tracks together.
    EXPECT_EQ(readMetadata(out).find("framerate")->number, 25);
}

TEST_F(Tracks, ARefusedJoinSaysNothingOfHeadersItWouldHaveWritten) {
    const auto avc =
        save("avc.flv", FlvBuilder().avcConfig(0).aacConfig(0).avStream(0, 5, 40, 5, 0));
    // A new AAC configuration, but H.264 gives way to HEVC: nothing of it is written.
    FlvBuilder hevc;
    hevc.aacConfig(0, 2).exVideo(0, "hvc1", VP::SequenceStart, true, {1, 2, 3});
    for (std::uint32_t t = 0; t < 200; t += 40)
        hevc.exVideo(t, "hvc1", VP::CodedFrames, t == 0, hevcFrame(1)).aacFrame(t);
    expectFailure([&] { joined({avc, save("hevc.flv", hevc)}); }, Code::CodecDiffers);
    EXPECT_FALSE(warned(Code::ConfigChanged)) << testing::PrintToString(warnings);
}

// Configurations are compared by what they hold, not by how the header spells them.
TEST_F(Tracks, TheSameConfigurationSentTheEnhancedWayIsNoChange) {
    const auto classic = save("classic.flv", videoInput({0, 40, 80, 120}));
    FlvBuilder enhanced(false, true);
    enhanced.exVideo(0, "avc1", VP::SequenceStart, true, {1, 0x64, 0, 1}); // as avcConfig(0, 1)
    for (std::uint32_t t = 0; t < 160; t += 40)
        enhanced.exVideo(t, "avc1", VP::CodedFrames, true, {0, 0, 0, 7, 7});
    const auto tags = joined({classic, save("enhanced.flv", enhanced), classic});
    EXPECT_EQ(headerCounts(tags), (std::map<std::string, int>{{"v0", 1}}));
    EXPECT_TRUE(warnings.empty()) << testing::PrintToString(warnings);
}

// Some recorders send an empty sequence start before the real one: it configures nothing.
TEST_F(Tracks, AnEmptySequenceStartIsNoConfiguration) {
    FlvBuilder av1(false, true);
    av1.exVideo(0, "av01", VP::SequenceStart, true, {})
        .exVideo(0, "av01", VP::SequenceStart, true, {0x81, 0x08, 0x0C, 0x00});
    for (std::uint32_t t = 0; t < 400; t += 40)
        av1.exVideo(t, "av01", VP::CodedFrames, t % 120 == 0, {0x12, 0x00});
    const auto a = save("av1.flv", av1);
    const auto tags = joined({a, a});
    EXPECT_TRUE(warnings.empty()) << testing::PrintToString(warnings);
    // The first input's two, as they were; none before the keyframes.
    EXPECT_EQ(headerCounts(tags), (std::map<std::string, int>{{"v0", 2}}));
    EXPECT_EQ(frameTime(tags, Stream::Video, 0, 10), 400u);
}

// Two configurations of H.264 and of AAC: variant 1 and 2 of the builder's. The audio runs
// ahead: a frame at 50 ms comes before the picture at 40.
FlvBuilder configured(std::uint8_t variant, std::uint32_t start = 0) {
    FlvBuilder b;
    b.avcConfig(start, variant).aacConfig(start, variant).avStream(start, 9, 40, 3, 50);
    return b;
}

// Whether the timestamps of each stream's tags never go back.
bool eachStreamInOrder(const std::vector<ReadTag>& tags) {
    for (const auto type : {TagType::Video, TagType::Audio}) {
        const auto times = timesOf(tags, type);
        if (!std::is_sorted(times.begin(), times.end()))
            return false;
    }
    return true;
}

TEST_F(Tracks, EveryIndexedKeyframeHasTheHeaderOfItsOwnConfigurationRightBeforeIt) {
    const auto f1 = save("f1.flv", configured(1));
    const auto f2 = save("f2.flv", configured(2));
    const std::vector<std::vector<std::filesystem::path>> joins = {
        {f1, f2}, {f1, f2, f1}, {f2, f1, f1, f2}};
    for (const auto& inputs : joins) {
        SCOPED_TRACE(inputs.size());
        const auto tags = joined(inputs);
        EXPECT_EQ(seekProblems(out), std::vector<std::string>{});
        EXPECT_TRUE(eachStreamInOrder(tags));
        EXPECT_EQ(readMetadata(out).find("keyframes")->find("times")->numbers.size(),
                  3 * inputs.size());
        // One configuration in force throughout needs nothing of the kind.
        joined({f1, f1});
        EXPECT_EQ(headerCounts(readTags(out)), (std::map<std::string, int>{{"a0", 1}, {"v0", 1}}));
    }
}

TEST_F(Tracks, AnAppendThatBringsAnotherConfigurationRewritesTheFileOnce) {
    const auto f1 = save("f1.flv", configured(1));
    const auto f2 = save("f2.flv", configured(2));
    const auto run = dir / "run.flv";
    std::filesystem::copy_file(f1, run);
    AppendOptions options;
    options.warn = collectWarnings();
    std::vector<AppendResult> results;
    for (const auto& next : {f1, f2, f1, f2}) {
        results.push_back(append(run, {next}, options));
        EXPECT_EQ(seekProblems(run), std::vector<std::string>{});
        EXPECT_TRUE(eachStreamInOrder(readTags(run)));
    }
    // The first append rewrites the file to give it room, the second because the first
    // configuration's keyframes lack their header; after that the file grows in place.
    using enum AppendResult;
    EXPECT_EQ(results, (std::vector<AppendResult>{Rewritten, Rewritten, InPlace, InPlace}));
    join({f1, f1, f2, f1, f2}, out, {});
    EXPECT_EQ(readTags(run).size(), readTags(out).size()) << "the same tags as one join";
}

} // namespace
} // namespace tl::flv::test
