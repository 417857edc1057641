#include "flv/picture_size.h"

#include "flv/byte_io.h"

namespace tl::flv {

namespace {

constexpr CodecId kSorenson = 2;
constexpr CodecId kScreenVideo = 3;
constexpr CodecId kVp6 = 4;
constexpr CodecId kVp6Alpha = 5;
constexpr CodecId kScreenVideo2 = 6;

// Big-endian bit fields of a short header; reading past the end gives nothing.
class Bits {
public:
    explicit Bits(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::optional<std::uint32_t> take(int n) {
        if (pos_ + static_cast<std::size_t>(n) > bytes_.size() * 8)
            return std::nullopt;
        std::uint32_t v = 0;
        for (int i = 0; i < n; ++i, ++pos_)
            v = v << 1 | ((bytes_[pos_ / 8] >> (7 - pos_ % 8)) & 1u);
        return v;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

std::optional<PictureSize> nonEmpty(std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0)
        return std::nullopt;
    return PictureSize{width, height};
}

std::optional<PictureSize> sorenson(std::span<const std::uint8_t> payload) {
    Bits bits(payload);
    constexpr std::uint32_t kStartCode = 1;
    if (bits.take(17) != kStartCode || !bits.take(5) || !bits.take(8))
        return std::nullopt;
    const auto format = bits.take(3);
    if (!format)
        return std::nullopt;
    if (*format <= 1) {
        const int size = *format == 0 ? 8 : 16;
        const auto width = bits.take(size);
        const auto height = bits.take(size);
        if (!width || !height)
            return std::nullopt;
        return nonEmpty(*width, *height);
    }
    static constexpr PictureSize kFixed[] = {
        {352, 288}, {176, 144}, {128, 96}, {320, 240}, {160, 120}};
    if (*format - 2 >= std::size(kFixed))
        return std::nullopt;
    return kFixed[*format - 2];
}

std::optional<PictureSize> screenVideo(std::span<const std::uint8_t> payload) {
    if (payload.size() < 4)
        return std::nullopt;
    return nonEmpty(loadU16(&payload[0]) & 0x0FFF, loadU16(&payload[2]) & 0x0FFF);
}

// The first byte crops the decoded picture: right edge in its high nibble, bottom in its low.
// With alpha, the offset of the alpha plane follows before the frame itself.
std::optional<PictureSize> vp6(std::span<const std::uint8_t> payload, bool alpha) {
    const std::size_t frameStart = alpha ? 4 : 1;
    if (payload.size() < frameStart + 2)
        return std::nullopt;
    const std::uint8_t crop = payload[0];
    auto frame = payload.subspan(frameStart);
    const bool intra = (frame[0] & 0x80) == 0;
    if (!intra)
        return std::nullopt;
    // A separate coefficient partition, or no filter header, puts its 2-byte offset first.
    const bool separated = (frame[0] & 0x01) != 0;
    const bool filterHeader = (frame[1] & 0x06) != 0;
    const std::size_t dimensions = separated || !filterHeader ? 4 : 2;
    if (frame.size() < dimensions + 2)
        return std::nullopt;
    const std::uint32_t rows = frame[dimensions];
    const std::uint32_t columns = frame[dimensions + 1];
    const std::uint32_t cropRight = crop >> 4;
    const std::uint32_t cropBottom = crop & 0x0F;
    if (columns * 16 <= cropRight || rows * 16 <= cropBottom)
        return std::nullopt;
    return nonEmpty(columns * 16 - cropRight, rows * 16 - cropBottom);
}

} // namespace

std::optional<PictureSize> framePictureSize(CodecId codec, std::span<const std::uint8_t> payload) {
    switch (codec) {
    case kSorenson:
        return sorenson(payload);
    case kScreenVideo:
    case kScreenVideo2:
        return screenVideo(payload);
    case kVp6:
        return vp6(payload, false);
    case kVp6Alpha:
        return vp6(payload, true);
    default:
        return std::nullopt;
    }
}

} // namespace tl::flv
