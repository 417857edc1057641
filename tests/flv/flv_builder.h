#pragma once

// Builds small FLV files in code, tag by tag, and reads them back, for tests that need exact
// control over timestamps, sequence headers and damage.

#include "flv/amf0.h"
#include "flv/audio.h"
#include "flv/byte_io.h"
#include "flv/tag.h"
#include "flv/video.h"

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace tl::flv::test {

class FlvBuilder {
public:
    explicit FlvBuilder(bool audio = true, bool video = true);
    // Goes on from the bytes of a file built before.
    explicit FlvBuilder(Bytes start) : bytes_(std::move(start)) {}

    FlvBuilder& tag(TagType type, std::uint32_t time, const Bytes& body);
    FlvBuilder& metadata(const amf0::Value& value, std::uint32_t time = 0);
    FlvBuilder& script(const std::string& name, const amf0::Value& value, std::uint32_t time);
    // AVC: a configuration record, coded frames (key or not), the end-of-sequence marker.
    FlvBuilder& avcConfig(std::uint32_t time, std::uint8_t variant = 1);
    FlvBuilder& avcFrame(std::uint32_t time, bool key, std::size_t size = 40,
                         std::int32_t compositionTime = 0);
    FlvBuilder& avcEnd(std::uint32_t time);
    // AAC: an AudioSpecificConfig and raw frames.
    FlvBuilder& aacConfig(std::uint32_t time, std::uint8_t variant = 1);
    FlvBuilder& aacFrame(std::uint32_t time, std::size_t size = 20);
    // Enhanced headers, naming the codec by its FourCC; with `track`, as a one-track multitrack
    // packet of that track. `data` follows the header: for AVC and HEVC coded frames, the
    // composition time first.
    FlvBuilder& exVideo(std::uint32_t time, const char (&codec)[5], VideoPacketType type, bool key,
                        const Bytes& data, std::optional<std::uint8_t> track = std::nullopt);
    FlvBuilder& exAudio(std::uint32_t time, const char (&codec)[5], AudioPacketType type,
                        const Bytes& data, std::optional<std::uint8_t> track = std::nullopt);
    // A video stream of `frames` frames, `step` ms apart from `start`, a keyframe every
    // `gop`, with an audio frame after each video frame shifted by `skew`.
    FlvBuilder& avStream(std::uint32_t start, int frames, std::uint32_t step, int gop = 10,
                         std::int32_t skew = -1);

    const Bytes& bytes() const { return bytes_; }
    void save(const std::filesystem::path& path) const;

private:
    Bytes bytes_;
};

// One tag as read back from a file.
struct ReadTag {
    std::uint8_t type = 0;
    std::uint32_t time = 0;
    std::uint64_t position = 0;
    Bytes body;
    bool operator==(const ReadTag&) const = default;
};

void PrintTo(const ReadTag& tag, std::ostream* out);

// For script data too large or of too many values to be built as an amf0::Value first: an
// onMetaData body whose properties are given with their values encoded, and such values.
Bytes encodedMetadata(const std::vector<std::pair<std::string, Bytes>>& properties);
Bytes encodedNulls(std::uint32_t count); // a strict array of them
Bytes encodedLongString(std::size_t size, char fill);

Bytes fromHex(const std::string& hex);
Bytes readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const Bytes& bytes);
// Every tag of a file, checking the structure strictly: header, PreviousTagSizes, no gaps.
std::vector<ReadTag> readTags(const std::filesystem::path& path);
// The output's onMetaData value.
amf0::Value readMetadata(const std::filesystem::path& path);

// A fresh folder for one test, removed afterwards.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    const std::filesystem::path& path() const { return path_; }
    std::vector<std::string> names() const;

private:
    std::filesystem::path path_;
};

} // namespace tl::flv::test
