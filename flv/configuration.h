#pragma once

// Decoder configurations: what a sequence header sets for each track it names.

#include "flv/byte_io.h"
#include "flv/codec.h"
#include "flv/tag.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tl::flv {

// One track's decoder configuration, held as the body of a sequence header tag that sets it and
// nothing else, so it can be written again. Two are the same when their codec and configuration
// record are: whether a header spells the codec the legacy way or by its FourCC does not matter.
class Configuration {
public:
    Configuration(CodecId codec, Bytes header, std::size_t recordOffset)
        : codec_(codec), header_(std::move(header)), recordOffset_(recordOffset) {}

    CodecId codec() const { return codec_; }
    const Bytes& header() const { return header_; }
    // The codec's own configuration record (an AVCDecoderConfigurationRecord, an
    // AudioSpecificConfig, ...).
    std::span<const std::uint8_t> record() const {
        return std::span(header_).subspan(recordOffset_);
    }
    bool sameAs(const Configuration& other) const;

private:
    CodecId codec_;
    Bytes header_;
    std::size_t recordOffset_;
};

// What a sequence header says of one of its tracks: its configuration, or none when the record
// is empty (some recorders send such a placeholder before the real one).
struct TrackConfiguration {
    std::uint8_t track = 0;
    std::optional<Configuration> configuration;
};

// The tracks a sequence header tag of `type` configures, from its `body`; empty when the body
// cannot be read as one.
std::vector<TrackConfiguration> configurationsOf(TagType type, std::span<const std::uint8_t> body);

} // namespace tl::flv
