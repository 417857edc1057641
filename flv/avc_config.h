#pragma once

#include "flv/picture_size.h"

#include <optional>
#include <span>

namespace tl::flv {

// Reads the first sequence parameter set of an AVCDecoderConfigurationRecord; empty when the
// record is cut short or malformed.
std::optional<PictureSize> avcPictureSize(std::span<const std::uint8_t> record);

} // namespace tl::flv
