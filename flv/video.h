#pragma once

#include "flv/codec.h"

#include <cstdint>
#include <span>
#include <vector>

namespace tl::flv {

enum class VideoFrameType : std::uint8_t {
    Key = 1,
    Inter = 2,
    DisposableInter = 3,
    GeneratedKey = 4,
    Command = 5,
};

// Packet types of the enhanced header; legacy AVC/HEVC use the first three with the same values.
enum class VideoPacketType : std::uint8_t {
    SequenceStart = 0,
    CodedFrames = 1,
    SequenceEnd = 2,
    CodedFramesX = 3,
    Metadata = 4,
    Mpeg2TsSequenceStart = 5,
    Multitrack = 6,
    ModEx = 7,
};

struct VideoTag : MediaTag {
    std::uint8_t frameType = 0;
    std::int32_t compositionTime = 0; // AVC and HEVC coded frames only; of the first track
    bool keyframe = false;            // a coded frame a player can start decoding at
};

// Reads the video tag header at the start of a body. Needs only the first bytes (kMediaPrefixSize
// suffices unless a ModEx prefix is huge); whatever it cannot make sense of is PacketRole::Other.
VideoTag parseVideoTag(std::span<const std::uint8_t> body);

// The tracks of a multitrack packet whose header lies in `body` (see detail::tracksOf).
std::vector<TrackPart> videoTracks(std::span<const std::uint8_t> body, const VideoTag& tag);

} // namespace tl::flv
