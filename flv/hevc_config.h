#pragma once

#include "flv/picture_size.h"

#include <optional>
#include <span>

namespace tl::flv {

// Reads the first sequence parameter set of an HEVCDecoderConfigurationRecord (hvcC): the
// picture size after the conformance window's cropping; empty when the record is cut short or
// malformed.
std::optional<PictureSize> hevcPictureSize(std::span<const std::uint8_t> record);

} // namespace tl::flv
