#pragma once

#include "flv/picture_size.h"

#include <optional>
#include <span>

namespace tl::flv {

// Reads the sequence header OBU of an AV1CodecConfigurationRecord (av1C), or of the OBUs alone:
// the largest frame size it allows, which is the size of every frame that does not override it
// (encoders rarely do; the frames' own sizes are in their headers, past the configuration).
// Empty when the record is cut short or malformed.
std::optional<PictureSize> av1PictureSize(std::span<const std::uint8_t> record);

} // namespace tl::flv
