#pragma once

// The picture size of H.264 video, read from its decoder configuration, for files whose own
// metadata does not give it (players size their window from onMetaData).

#include <cstdint>
#include <optional>
#include <span>

namespace tl::flv {

struct PictureSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const PictureSize&) const = default;
};

// Reads the first sequence parameter set of an AVCDecoderConfigurationRecord; empty when the
// record is cut short or malformed.
std::optional<PictureSize> avcPictureSize(std::span<const std::uint8_t> record);

} // namespace tl::flv
