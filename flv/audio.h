#pragma once

#include "flv/codec.h"

#include <cstdint>
#include <span>

namespace tl::flv {

// Packet types of the enhanced audio header; legacy AAC uses the first two with the same values.
enum class AudioPacketType : std::uint8_t {
    SequenceStart = 0,
    CodedFrames = 1,
    SequenceEnd = 2,
    MultichannelConfig = 4,
    Multitrack = 5,
    ModEx = 7,
};

struct AudioTag : MediaTag {
    std::uint8_t soundFormat = 0; // legacy sound format; 9 means the enhanced header
    std::uint8_t rateIndex = 0;   // legacy: 5.5, 11, 22 or 44 kHz
    bool sixteenBit = false;
    bool stereo = false;
};

// Reads the audio tag header at the start of a body; whatever it cannot make sense of is
// PacketRole::Other.
AudioTag parseAudioTag(std::span<const std::uint8_t> body);

} // namespace tl::flv
