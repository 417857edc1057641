#pragma once

// The picture size of a video stream, for files whose own metadata does not give it (players
// size their window from onMetaData): from the configuration of the codecs that have one, from
// the header of a keyframe for the others.

#include "flv/codec.h"

#include <cstdint>
#include <optional>
#include <span>

namespace tl::flv {

struct PictureSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const PictureSize&) const = default;
};

// From a sequence header's configuration record: H.264, HEVC and AV1. Empty for other codecs and
// for records cut short or malformed.
std::optional<PictureSize> configurationPictureSize(CodecId codec,
                                                    std::span<const std::uint8_t> record);

// `payload` is a coded frame's codec data, after the FLV video header. Sorenson H.263, On2 VP6
// (with or without alpha), both screen video codecs and VP9; empty for other codecs, for inter
// frames that do not carry the size, and for headers cut short or malformed.
std::optional<PictureSize> framePictureSize(CodecId codec, std::span<const std::uint8_t> payload);

} // namespace tl::flv
