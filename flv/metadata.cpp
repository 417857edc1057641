#include "flv/metadata.h"

#include "flv/tag.h"

#include <cmath>

namespace tl::flv {

namespace {

using amf0::Property;
using amf0::Value;

constexpr const char* kPrivateKey = "tessellink";
constexpr double kPrivateVersion = 1;

Value number(double v) {
    return Value::makeNumber(v);
}
Value seconds(std::int64_t ms) {
    return number(static_cast<double>(ms) / 1000.0);
}

// Room for later appends, in values players read past: zeros of nine bytes each, and a string
// of up to eight spaces, so the room can be sized to the byte.
std::vector<Property> padding(std::uint32_t bytes) {
    constexpr std::uint32_t kAmfNumber = 9;
    return {{"padding", Value::makeNumberArray(std::vector<double>(bytes / kAmfNumber, 0.0))},
            {"paddingEnd", Value::makeString(std::string(bytes % kAmfNumber, ' '))}};
}

std::vector<Property> streamFields(const char* prefix, const StreamState& s) {
    const std::string p = prefix;
    const bool hasHeader = !s.sequenceHeader.empty();
    return {{p + "Codec", number(s.codec)},
            {p + "LastTime", number(static_cast<double>(s.lastTime))},
            {p + "FrameDuration", number(s.frameDuration)},
            {p + "SequenceHeader",
             number(hasHeader ? static_cast<double>(s.sequenceHeaderPosition) : -1)}};
}

Value privateBlock(const OutputState& s, std::uint32_t paddingBytes) {
    std::vector<Property> fields{{"version", number(kPrivateVersion)}};
    for (auto& f : streamFields("video", s.video))
        fields.push_back(std::move(f));
    for (auto& f : streamFields("audio", s.audio))
        fields.push_back(std::move(f));
    fields.push_back({"scriptLastTime", number(static_cast<double>(s.scriptLastTime))});
    fields.push_back({"lastOffset", number(static_cast<double>(s.lastOffset.value_or(0)))});
    fields.push_back({"tailPosition", number(static_cast<double>(s.tailPosition))});
    for (auto& f : padding(paddingBytes))
        fields.push_back(std::move(f));
    return Value::makeObject(std::move(fields));
}

Value keyframeIndex(const OutputState& s) {
    std::vector<double> times;
    std::vector<double> positions;
    times.reserve(s.keyframes.size());
    positions.reserve(s.keyframes.size());
    for (const Keyframe& k : s.keyframes) {
        times.push_back(static_cast<double>(k.time) / 1000.0);
        positions.push_back(static_cast<double>(k.position));
    }
    return Value::makeObject({{"times", Value::makeNumberArray(std::move(times))},
                              {"filepositions", Value::makeNumberArray(std::move(positions))}});
}

Value describe(const OutputState& s, std::uint64_t fileSize, std::uint64_t dataSize,
               std::optional<std::uint32_t> paddingBytes) {
    Value meta = s.userMetadata.value_or(Value::makeEcmaArray({}));
    meta.type = amf0::Type::EcmaArray;
    std::erase_if(meta.properties,
                  [](const Property& p) { return p.key == "keyframes" || p.key == kPrivateKey; });
    const bool hasVideo = s.video.present();
    const Keyframe lastKey = s.keyframes.empty() ? Keyframe{} : s.keyframes.back();
    if (s.pictureSize) {
        // Players size their picture from these before the first frame; most files have them.
        if (!meta.find("width"))
            meta.set("width", number(s.pictureSize->width));
        if (!meta.find("height"))
            meta.set("height", number(s.pictureSize->height));
    }
    meta.set("duration", seconds(s.end()));
    meta.set("filesize", number(static_cast<double>(fileSize)));
    meta.set("datasize", number(static_cast<double>(dataSize)));
    meta.set("videosize", number(static_cast<double>(s.videoBytes)));
    meta.set("audiosize", number(static_cast<double>(s.audioBytes)));
    meta.set("lasttimestamp", seconds(s.lastTimestamp));
    meta.set("lastkeyframetimestamp", seconds(lastKey.time));
    meta.set("lastkeyframelocation", number(static_cast<double>(lastKey.position)));
    meta.set("hasVideo", Value::makeBoolean(hasVideo));
    meta.set("hasAudio", Value::makeBoolean(s.audio.present()));
    meta.set("hasMetadata", Value::makeBoolean(true));
    meta.set("hasKeyframes", Value::makeBoolean(!s.keyframes.empty()));
    meta.set("canSeekToEnd", Value::makeBoolean(hasVideo && s.lastVideoFrameIsKey));
    meta.set("keyframes", keyframeIndex(s));
    if (paddingBytes)
        meta.set(kPrivateKey, privateBlock(s, *paddingBytes));
    return meta;
}

Bytes encode(const Value& meta) {
    Bytes body;
    amf0::writeScriptName(body, "onMetaData");
    amf0::write(body, meta);
    return body;
}

std::optional<std::int64_t> wholeNumber(double v, std::int64_t lo, std::int64_t hi) {
    if (!(v >= static_cast<double>(lo)) || !(v <= static_cast<double>(hi)) || v != std::floor(v))
        return std::nullopt;
    return static_cast<std::int64_t>(v);
}

// Milliseconds stored as seconds.
std::optional<std::int64_t> millisOf(double seconds) {
    if (!(seconds >= 0) || !(seconds <= 3e6))
        return std::nullopt;
    return std::llround(seconds * 1000.0);
}

// Reads values back out of metadata that anybody could have edited: a value that is missing,
// fractional or out of range spoils the lot, and the caller rewrites the file instead of
// trusting it.
class Fields {
public:
    explicit Fields(const Value& object) : object_(object) {}

    bool ok() const { return ok_; }

    std::int64_t whole(std::string_view key, std::int64_t lo, std::int64_t hi) {
        const Value* v = number(key);
        return check(v ? wholeNumber(v->number, lo, hi) : std::nullopt, lo);
    }
    std::int64_t millis(std::string_view key) {
        const Value* v = number(key);
        return check(v ? millisOf(v->number) : std::nullopt, 0);
    }
    bool boolean(std::string_view key) {
        const Value* v = object_.find(key);
        ok_ = ok_ && v && v->type == amf0::Type::Boolean;
        return v && v->boolean;
    }

private:
    const Value* number(std::string_view key) const {
        const Value* v = object_.find(key);
        return v && v->type == amf0::Type::Number ? v : nullptr;
    }
    std::int64_t check(std::optional<std::int64_t> v, std::int64_t fallback) {
        ok_ = ok_ && v.has_value();
        return v.value_or(fallback);
    }

    const Value& object_;
    bool ok_ = true;
};

constexpr std::int64_t kMaxPosition = std::int64_t{1} << 53;
constexpr std::int64_t kMaxTime = 0x7FFFFFFF;

StreamState resumeStream(Fields& block, const std::string& prefix) {
    StreamState s;
    s.codec = static_cast<CodecId>(block.whole(prefix + "Codec", 0, kNoCodec));
    s.lastTime = block.whole(prefix + "LastTime", kNoTime, kMaxTime);
    s.frameDuration =
        static_cast<std::uint32_t>(block.whole(prefix + "FrameDuration", 0, kMaxTime));
    const std::int64_t header = block.whole(prefix + "SequenceHeader", -1, kMaxPosition);
    if (header >= 0)
        s.sequenceHeaderPosition = static_cast<std::uint64_t>(header);
    return s;
}

} // namespace

Bytes metadataBody(const OutputState& state, std::uint64_t fileSize,
                   std::optional<std::uint32_t> padding) {
    // The body's size does not depend on the numbers in it, so one trial run gives datasize,
    // which counts the onMetaData tag itself.
    const std::size_t size = encode(describe(state, fileSize, 0, padding)).size();
    return encode(describe(state, fileSize, state.scriptBytes + TagHeader::kSize + size, padding));
}

std::optional<Bytes> metadataBodyOfSize(const OutputState& state, std::uint64_t fileSize,
                                        std::size_t size) {
    const std::size_t bare = metadataBody(state, fileSize, 0).size();
    if (bare > size)
        return std::nullopt;
    return metadataBody(state, fileSize, static_cast<std::uint32_t>(size - bare));
}

std::optional<OutputState> resumeFromMetadata(std::span<const std::uint8_t> body) {
    std::size_t pos = 0;
    if (amf0::readScriptName(body, pos) != "onMetaData")
        return std::nullopt;
    auto meta = amf0::read(body, pos);
    const Value* block = meta ? meta->find(kPrivateKey) : nullptr;
    if (!block || block->type != amf0::Type::Object)
        return std::nullopt;
    Fields own(*block);
    Fields standard(*meta);
    if (own.whole("version", 0, kMaxTime) != kPrivateVersion)
        return std::nullopt;

    OutputState s;
    s.video = resumeStream(own, "video");
    s.audio = resumeStream(own, "audio");
    s.scriptLastTime = own.whole("scriptLastTime", kNoTime, kMaxTime);
    s.lastOffset = own.whole("lastOffset", -kMaxTime, kMaxTime);
    s.tailPosition = static_cast<std::uint64_t>(own.whole("tailPosition", 0, kMaxPosition));
    s.position = static_cast<std::uint64_t>(standard.whole("filesize", 0, kMaxPosition));
    s.videoBytes = static_cast<std::uint64_t>(standard.whole("videosize", 0, kMaxPosition));
    s.audioBytes = static_cast<std::uint64_t>(standard.whole("audiosize", 0, kMaxPosition));
    const auto ownTag = static_cast<std::int64_t>(TagHeader::kSize + body.size());
    s.scriptBytes =
        static_cast<std::uint64_t>(standard.whole("datasize", ownTag, kMaxPosition) - ownTag);
    s.lastTimestamp = static_cast<std::uint32_t>(standard.millis("lasttimestamp"));
    s.lastVideoFrameIsKey = standard.boolean("canSeekToEnd");

    const Value* index = meta->find("keyframes");
    const Value* times = index ? index->find("times") : nullptr;
    const Value* positions = index ? index->find("filepositions") : nullptr;
    if (!own.ok() || !standard.ok() || !times || !positions || !times->elements.empty() ||
        !positions->elements.empty() || times->numbers.size() != positions->numbers.size())
        return std::nullopt;
    s.keyframes.reserve(times->numbers.size());
    for (std::size_t i = 0; i < times->numbers.size(); ++i) {
        const auto time = millisOf(times->numbers[i]);
        const auto position = wholeNumber(positions->numbers[i], 0, kMaxPosition);
        if (!time || !position)
            return std::nullopt;
        s.keyframes.push_back(
            {static_cast<std::uint32_t>(*time), static_cast<std::uint64_t>(*position)});
    }
    // Both are rebuilt from the state; holding them twice would only cost memory.
    std::erase_if(meta->properties,
                  [](const Property& p) { return p.key == "keyframes" || p.key == kPrivateKey; });
    s.userMetadata = std::move(*meta);
    return s;
}

} // namespace tl::flv
