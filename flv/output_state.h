#pragma once

// Everything the joiner knows about an output written so far: enough to add the next input, to
// describe the file in onMetaData, and to pick up again later when appending in place.

#include "flv/amf0.h"
#include "flv/audio.h"
#include "flv/avc_config.h"
#include "flv/codec.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace tl::flv {

inline constexpr std::int64_t kNoTime = -1;

struct StreamState {
    CodecId codec = kNoCodec;
    std::filesystem::path codecSource;        // the input the codec was first seen in, for messages
    std::size_t codecSourceInput = 0;         // its place in the call's list of inputs
    Bytes sequenceHeader;                     // the configuration now in force
    std::uint64_t sequenceHeaderPosition = 0; // where its tag starts in the output
    Bytes firstSequenceHeader;                // the output's first configuration
    std::uint64_t firstSequenceHeaderPosition = 0;
    // A player that seeks into the output knows only the first configuration: while another
    // is in force, it is repeated before every keyframe.
    bool differsFromFirst = false;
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

// Sequence headers written right before the next tag, at a change of configuration or for a
// keyframe: the keyframe after them is indexed at the first, so a player that seeks there reads
// them before the picture.
struct HeaderRun {
    std::uint64_t start = 0;
    bool video = false;
    bool audio = false;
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

    // The first input's onMetaData, whose keys the output keeps, and that input.
    std::optional<amf0::EncodedObject> userMetadata;
    std::filesystem::path userMetadataSource;
    std::size_t userMetadataInput = 0;
    // What the streams' own headers and timestamps say about them, for the onMetaData fields
    // the first input leaves out.
    StreamFacts facts;

    bool hasFrames() const { return video.frames != 0 || audio.frames != 0; }
    bool empty() const { return !video.present() && !audio.present() && scriptLastTime == kNoTime; }
    std::int64_t end() const { return std::max(video.end(), audio.end()); }
};

} // namespace tl::flv
