/*
 * Reads and writes the FLV file header: parse needs 9 bytes and the signature, splits the flags
 * byte into audio and video bits and reads the body offset; serialize always writes offset 9,
 * whatever dataOffset holds, then a zero PreviousTagSize0.
 */
#include "flv/header.h"

namespace tl::flv {

namespace {
constexpr std::uint8_t kAudioFlag = 0x04;
constexpr std::uint8_t kVideoFlag = 0x01;
} // namespace

std::optional<FileHeader> FileHeader::parse(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kSize || bytes[0] != 'F' || bytes[1] != 'L' || bytes[2] != 'V')
        return std::nullopt;
    FileHeader header;
    header.version = bytes[3];
    header.hasAudio = (bytes[4] & kAudioFlag) != 0;
    header.hasVideo = (bytes[4] & kVideoFlag) != 0;
    header.dataOffset = loadU32(bytes.data() + 5);
    // An offset below 9 would point inside the header itself.
    if (header.dataOffset < kSize)
        return std::nullopt;
    return header;
}

std::uint8_t FileHeader::flags() const {
    return static_cast<std::uint8_t>((hasAudio ? kAudioFlag : 0) | (hasVideo ? kVideoFlag : 0));
}

void FileHeader::serialize(Bytes& out) const {
    out.insert(out.end(), {'F', 'L', 'V', version, flags()});
    appendU32(out, kSize);
    appendU32(out, 0);
}

} // namespace tl::flv
