#pragma once

// Everything the joiner knows about an output written so far: enough to add the next input, to
// describe the file in onMetaData, and to pick up again later when appending in place.

#include "flv/amf0.h"
#include "flv/audio.h"
#include "flv/codec.h"
#include "flv/configuration.h"
#include "flv/diagnostic.h"
#include "flv/picture_size.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace tl::flv {

inline constexpr std::int64_t kNoTime = -1;

// One track of a stream in the output. Packets that are not multitrack are track 0; enhanced
// multitrack packets name others, such as a server's extra renditions. Each track has a codec
// and a configuration of its own.
struct TrackState {
    CodecId codec = kNoCodec;
    std::filesystem::path codecSource; // the input the codec was first seen in, for messages
    std::size_t codecSourceInput = 0;  // its place in the call's list of inputs
    std::optional<Configuration> configuration; // the one in force
    // Where the tag that set it lies in the output. An output picked up for appending knows
    // this before the configuration itself, which is read from there; 0 there: none yet.
    std::uint64_t configurationPosition = 0;
    // The output holds more than one configuration of the track. A player that seeks into it
    // knows only what it read before, so every keyframe gets the header of its own.
    bool severalConfigurations = false;
};

struct StreamState {
    std::map<std::uint8_t, TrackState> tracks;
    std::int64_t lastTime = kNoTime;
    std::uint32_t frameDuration = 0; // the last step between two frames, when known
    // The latest time a frame is shown at: its timestamp plus its composition time offset.
    std::int64_t latestPresentation = kNoTime;
    // Frames added in this run; a file picked up for appending starts again from 0.
    std::uint64_t frames = 0;

    bool present() const { return lastTime != kNoTime; }
    // Where the next input may start for this stream: after its last frame has played.
    std::int64_t end() const {
        return present() ? lastTime + std::max<std::uint32_t>(frameDuration, 1) : 0;
    }
    // The codec of the stream's first track that has one.
    CodecId codec() const {
        for (const auto& [id, track] : tracks)
            if (track.codec != kNoCodec)
                return track.codec;
        return kNoCodec;
    }
};

struct Keyframe {
    std::uint32_t time = 0;     // milliseconds
    std::uint64_t position = 0; // of the video tag in the output
};

// Each fact comes from the first tags that tell it.
struct StreamFacts {
    std::optional<std::uint32_t> videoCodecId; // as the tag headers spell them
    std::optional<std::uint32_t> audioCodecId;
    std::optional<PictureSize> pictureSize;
    std::optional<double> frameRate; // from the first input with two video frames
    std::optional<AudioFormat> audioFormat;
};

// Sequence headers written right before the next tag: where a keyframe follows, it is indexed
// at the first of them, so a player that seeks there reads them before the picture.
struct HeaderRun {
    std::uint64_t start = 0;
    std::vector<std::pair<Stream, std::uint8_t>> tracks; // whose headers it holds

    bool holds(Stream stream, std::uint8_t track) const {
        return std::find(tracks.begin(), tracks.end(), std::pair{stream, track}) != tracks.end();
    }
};

struct OutputState {
    StreamState video;
    StreamState audio;
    std::int64_t scriptLastTime = kNoTime;

    // The offset the previous input's timestamps were moved by.
    std::optional<std::int64_t> lastOffset;

    std::uint64_t position = 0;     // where the next tag goes
    std::uint64_t tailPosition = 0; // end of the last tag that is not an end-of-sequence marker
    std::uint64_t videoBytes = 0;   // tag headers and bodies, as other FLV tools count them
    std::uint64_t audioBytes = 0;
    std::uint64_t scriptBytes = 0;
    std::uint32_t lastTimestamp = 0;
    bool lastVideoFrameIsKey = false;
    std::vector<Keyframe> keyframes;
    std::optional<HeaderRun> headerRun;
    // A track got its second configuration after keyframes that lack its header: the output
    // has to be planned again (see startOver) for a player to seek there.
    bool headersMissing = false;

    // The first input's onMetaData, whose keys the output keeps, and that input.
    std::optional<amf0::EncodedObject> userMetadata;
    std::filesystem::path userMetadataSource;
    std::size_t userMetadataInput = 0;
    // What the streams' own headers and timestamps say about them, for the onMetaData fields
    // the first input leaves out.
    StreamFacts facts;

    StreamState& stream(Stream kind) { return kind == Stream::Video ? video : audio; }
    const StreamState& stream(Stream kind) const { return kind == Stream::Video ? video : audio; }
    bool hasFrames() const { return video.frames != 0 || audio.frames != 0; }
    bool empty() const { return !video.present() && !audio.present() && scriptLastTime == kNoTime; }
    std::int64_t end() const { return std::max(video.end(), audio.end()); }

    // The state to plan the same output with again: empty, but knowing which tracks hold several
    // configurations, so that their headers go before every keyframe from the first on.
    OutputState startOver() const {
        OutputState fresh;
        for (const Stream kind : {Stream::Video, Stream::Audio})
            for (const auto& [id, track] : stream(kind).tracks)
                if (track.severalConfigurations)
                    fresh.stream(kind).tracks[id].severalConfigurations = true;
        return fresh;
    }
};

} // namespace tl::flv
