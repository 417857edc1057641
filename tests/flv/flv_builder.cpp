/*
 * Builds FLV byte streams in memory for tests and reads FLV files back while checking them with
 * gtest expectations. The constructor writes the file header, and every tag helper funnels into
 * tag(), which appends a tag header, the body and a PreviousTagSize. readTags walks that same
 * layout back and records a test failure wherever it differs. readMetadata parses the first tag it
 * returns. TempDir gives each test its own folder and deletes it on destruction.
 */
#include "flv_builder.h"

#include "flv/header.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <random>

namespace tl::flv::test {

FlvBuilder::FlvBuilder(bool audio, bool video) {
    FileHeader header;
    header.hasAudio = audio;
    header.hasVideo = video;
    header.serialize(bytes_);
}

FlvBuilder& FlvBuilder::tag(TagType type, std::uint32_t time, const Bytes& body) {
    TagHeader header;
    header.type = static_cast<std::uint8_t>(type);
    header.dataSize = static_cast<std::uint32_t>(body.size());
    header.timestamp = time;
    std::uint8_t bytes[TagHeader::kSize];
    header.serialize(bytes);
    bytes_.insert(bytes_.end(), bytes, bytes + TagHeader::kSize);
    bytes_.insert(bytes_.end(), body.begin(), body.end());
    // The trailer counts the header plus the body. A 40-byte body gives kSize + 40, the exact
    // value readTags later expects after each tag.
    appendU32(bytes_, static_cast<std::uint32_t>(TagHeader::kSize + body.size()));
    return *this;
}

FlvBuilder& FlvBuilder::script(const std::string& name, const amf0::Value& value,
                               std::uint32_t time) {
    Bytes body;
    amf0::writeScriptName(body, name);
    amf0::write(body, value);
    return tag(TagType::Script, time, body);
}

FlvBuilder& FlvBuilder::metadata(const amf0::Value& value, std::uint32_t time) {
    return script("onMetaData", value, time);
}

// Values arrive already encoded, so this can build bodies too large or too deep for amf0::Value.
// The ECMA array's count is the number of pairs given. Each key is a 16-bit length followed by its
// bytes.
Bytes encodedMetadata(const std::vector<std::pair<std::string, Bytes>>& properties) {
    Bytes body;
    amf0::writeScriptName(body, "onMetaData");
    appendU8(body, static_cast<std::uint8_t>(amf0::Type::EcmaArray));
    appendU32(body, static_cast<std::uint32_t>(properties.size()));
    for (const auto& [key, value] : properties) {
        appendU16(body, static_cast<std::uint16_t>(key.size()));
        body.insert(body.end(), key.begin(), key.end());
        body.insert(body.end(), value.begin(), value.end());
    }
    // Empty key and type 9: the object-end marker that closes the ECMA array.
    body.insert(body.end(), {0, 0, 9});
    return body;
}

// One marker byte, a 32-bit count, then one null byte per element. A count of 3 gives 1 + 4 + 3 =
// 8 bytes.
Bytes encodedNulls(std::uint32_t count) {
    Bytes value{static_cast<std::uint8_t>(amf0::Type::StrictArray)};
    appendU32(value, count);
    value.resize(value.size() + count, static_cast<std::uint8_t>(amf0::Type::Null));
    return value;
}

Bytes encodedLongString(std::size_t size, char fill) {
    Bytes value{static_cast<std::uint8_t>(amf0::Type::LongString)};
    appendU32(value, static_cast<std::uint32_t>(size));
    value.resize(value.size() + size, static_cast<std::uint8_t>(fill));
    return value;
}

FlvBuilder& FlvBuilder::avcConfig(std::uint32_t time, std::uint8_t variant) {
    // The last byte of the record is `variant`, so tests can produce two configurations that
    // differ.
    return tag(TagType::Video, time, {0x17, 0, 0, 0, 0, 1, 0x64, 0, variant});
}

FlvBuilder& FlvBuilder::avcFrame(std::uint32_t time, bool key, std::size_t size,
                                 std::int32_t compositionTime) {
    // Padding is the low byte of the timestamp, so frames at different times differ in content;
    // time 300 fills with 44. At least 5 bytes leave room for the flags, the packet type and the
    // 24-bit composition time.
    Bytes body(std::max<std::size_t>(size, 5), static_cast<std::uint8_t>(time));
    body[0] = key ? 0x17 : 0x27;
    body[1] = 1;
    // A negative composition time keeps its two's-complement low 24 bits, so -1 is stored as
    // 0xFFFFFF.
    storeU24(&body[2], static_cast<std::uint32_t>(compositionTime) & 0xFFFFFF);
    return tag(TagType::Video, time, body);
}

FlvBuilder& FlvBuilder::avcEnd(std::uint32_t time) {
    // Packet type 2, with no payload after the composition time.
    return tag(TagType::Video, time, {0x17, 2, 0, 0, 0});
}

FlvBuilder& FlvBuilder::aacConfig(std::uint32_t time, std::uint8_t variant) {
    // Packet type 0 marks the configuration; `variant` ends the two-byte AudioSpecificConfig.
    return tag(TagType::Audio, time, {0xAF, 0, 0x12, variant});
}

FlvBuilder& FlvBuilder::aacFrame(std::uint32_t time, std::size_t size) {
    // Two bytes at least, for the format byte and packet type 1.
    Bytes body(std::max<std::size_t>(size, 2), static_cast<std::uint8_t>(time));
    body[0] = 0xAF;
    body[1] = 1;
    return tag(TagType::Audio, time, body);
}

namespace {

// The enhanced header from the packet type on: a one-track multitrack packet names its track
// after the FourCC.
Bytes enhancedBody(std::uint8_t first, std::uint8_t multitrackType, std::uint8_t packetType,
                   const char (&codec)[5], const Bytes& data, std::optional<std::uint8_t> track) {
    // The low four bits hold the packet type, or the multitrack type when a track is given. The
    // caller's `first` supplies the high bits.
    Bytes body{static_cast<std::uint8_t>(first | (track ? multitrackType : packetType))};
    if (track)
        body.push_back(packetType); // one track: the type's high nibble is 0
    appendU32(body, fourCc(codec));
    // The track id comes after the FourCC, not before it.
    if (track)
        body.push_back(*track);
    body.insert(body.end(), data.begin(), data.end());
    return body;
}

} // namespace

FlvBuilder& FlvBuilder::exVideo(std::uint32_t time, const char (&codec)[5], VideoPacketType type,
                                bool key, const Bytes& data, std::optional<std::uint8_t> track) {
    const auto frameType =
        static_cast<std::uint8_t>(key ? VideoFrameType::Key : VideoFrameType::Inter);
    return tag(TagType::Video, time,
               enhancedBody(static_cast<std::uint8_t>(0x80 | frameType << 4),
                            static_cast<std::uint8_t>(VideoPacketType::Multitrack),
                            static_cast<std::uint8_t>(type), codec, data, track));
}

FlvBuilder& FlvBuilder::exAudio(std::uint32_t time, const char (&codec)[5], AudioPacketType type,
                                const Bytes& data, std::optional<std::uint8_t> track) {
    return tag(TagType::Audio, time,
               enhancedBody(0x90, static_cast<std::uint8_t>(AudioPacketType::Multitrack),
                            static_cast<std::uint8_t>(type), codec, data, track));
}

FlvBuilder& FlvBuilder::avStream(std::uint32_t start, int frames, std::uint32_t step, int gop,
                                 std::int32_t skew) {
    for (int i = 0; i < frames; ++i) {
        const std::uint32_t time = start + static_cast<std::uint32_t>(i) * step;
        // Keyframes fall where i % gop == 0: with gop 10, frames 0, 10, 20 and so on.
        avcFrame(time, i % gop == 0);
        // A negative skew means video only. With step 40 and skew 5, audio lands at start+5,
        // start+45 and so on.
        if (skew >= 0)
            aacFrame(time + static_cast<std::uint32_t>(skew));
    }
    return *this;
}

void FlvBuilder::save(const std::filesystem::path& path) const {
    writeFile(path, bytes_);
}

void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

void PrintTo(const ReadTag& tag, std::ostream* out) {
    *out << "{type " << int{tag.type} << " at " << tag.time << " ms, " << tag.body.size()
         << " bytes}";
}

Bytes fromHex(const std::string& hex) {
    Bytes bytes;
    // Reads two digits at a time, so an odd trailing digit is dropped. std::stoi throws on a pair
    // with no leading hex digit.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

Bytes readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as empty.
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::vector<ReadTag> readTags(const std::filesystem::path& path) {
    const Bytes bytes = readFile(path);
    std::vector<ReadTag> tags;
    const auto header = FileHeader::parse(bytes);
    // A failed parse is recorded as a test failure and yields no tags, rather than aborting the
    // test.
    EXPECT_TRUE(header.has_value()) << path;
    if (!header)
        return tags;
    std::size_t pos = header->dataOffset;
    // The first four bytes after the file header must be zero, since no tag precedes them.
    EXPECT_EQ(loadU32(&bytes[pos]), 0u) << "PreviousTagSize0";
    pos += 4;
    while (pos < bytes.size()) {
        // Each structural check both records a failure and stops the walk, so a damaged file never
        // reads past the buffer.
        EXPECT_GE(bytes.size() - pos, TagHeader::kSize + 4) << "cut-off tag at " << pos;
        if (bytes.size() - pos < TagHeader::kSize + 4)
            break;
        const TagHeader h = TagHeader::parse(
            std::span<const std::uint8_t, TagHeader::kSize>(&bytes[pos], TagHeader::kSize));
        const std::size_t end = pos + TagHeader::kSize + h.dataSize;
        EXPECT_LE(end + 4, bytes.size()) << "tag past the end at " << pos;
        if (end + 4 > bytes.size())
            break;
        EXPECT_EQ(loadU32(&bytes[end]), TagHeader::kSize + h.dataSize) << "trailer at " << end;
        EXPECT_EQ(h.streamId, 0u);
        // `position` is the file offset of the tag header, not of the body.
        tags.push_back({h.type, h.timestamp, pos,
                        Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(pos + TagHeader::kSize),
                              bytes.begin() + static_cast<std::ptrdiff_t>(end))});
        // Skips the four-byte trailer to reach the next tag header.
        pos = end + 4;
    }
    return tags;
}

amf0::Value readMetadata(const std::filesystem::path& path) {
    const auto tags = readTags(path);
    EXPECT_FALSE(tags.empty());
    if (tags.empty())
        return {};
    std::size_t pos = 0;
    // The first tag must be a script tag named onMetaData.
    EXPECT_EQ(amf0::readScriptName(tags[0].body, pos), "onMetaData");
    auto value = amf0::read(tags[0].body, pos);
    EXPECT_TRUE(value.has_value());
    // A body that fails to parse yields a default Value after the recorded failure.
    return value.value_or(amf0::Value{});
}

TempDir::TempDir() {
    std::random_device random;
    // Two random numbers make the name unlikely to clash with another test's folder.
    path_ = std::filesystem::temp_directory_path() /
            ("tessellink-test-" + std::to_string(random()) + "-" + std::to_string(random()));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempDir::names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_))
        names.push_back(entry.path().filename().string());
    // Sorted, because directory iteration order is unspecified and tests compare against fixed
    // lists.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace tl::flv::test
