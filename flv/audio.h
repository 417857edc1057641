#pragma once

#include "flv/codec.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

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

// The tracks of a multitrack packet whose header lies in `body` (see detail::tracksOf).
std::vector<TrackPart> audioTracks(std::span<const std::uint8_t> body, const AudioTag& tag);

struct AudioFormat {
    std::uint32_t sampleRate = 0; // Hz
    // Bits: what a decoder of a compressed format puts out, 16, unless the format says more.
    std::uint32_t sampleSize = 0;
    std::uint32_t channels = 0;
    bool operator==(const AudioFormat&) const = default;

    bool stereo() const { return channels >= 2; }
};

// The samples as a legacy header describes them; empty for the enhanced header, and for AAC,
// whose header always claims 44 kHz stereo: its AudioSpecificConfig tells the truth.
std::optional<AudioFormat> legacyAudioFormat(const AudioTag& tag);

} // namespace tl::flv
