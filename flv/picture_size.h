#pragma once

// The picture size of the older FLV video codecs, which give it in the header of every
// keyframe rather than in a separate configuration.

#include "flv/avc_config.h"
#include "flv/codec.h"

#include <optional>
#include <span>

namespace tl::flv {

// `payload` is a coded frame's body after the one-byte FLV video header. Sorenson H.263, On2
// VP6 (with or without alpha) and both screen video codecs; empty for other codecs, for inter
// frames that do not carry the size, and for headers cut short or malformed.
std::optional<PictureSize> framePictureSize(CodecId codec, std::span<const std::uint8_t> payload);

} // namespace tl::flv
