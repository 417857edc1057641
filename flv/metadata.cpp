#include "flv/metadata.h"

#include "flv/error.h"
#include "flv/tag.h"

#include <algorithm>
#include <bitset>
#include <cmath>

namespace tl::flv {

namespace {

using amf0::Property;
using amf0::Value;

constexpr const char* kPrivateKey = "tessellink";
constexpr double kPrivateVersion = 3;
constexpr std::uint32_t kAmfNumber = 9;

// The private block is one array of numbers: named fields would show up as tags in players and
// be carried along by remuxers, the elements of an array are not. Each stream has three slots
// in a row, from kVideo and kAudio; the tracks follow the fixed slots, five each; the room
// follows the last track as zeros.
constexpr std::size_t kStreamSlots = 3;
constexpr std::size_t kTrackSlots = 5;
enum Slot : std::size_t {
    kVersion,
    kVideo,
    kAudio = kVideo + kStreamSlots,
    kScriptLastTime = kAudio + kStreamSlots,
    kLastOffset,
    kTailPosition,
    kTrackCount,
    kSlots,
};

Value number(double v) {
    return Value::makeNumber(v);
}
Value seconds(std::int64_t ms) {
    return number(static_cast<double>(ms) / 1000.0);
}

void appendStream(std::vector<double>& slots, const StreamState& s) {
    slots.insert(slots.end(),
                 {static_cast<double>(s.lastTime), static_cast<double>(s.frameDuration),
                  static_cast<double>(s.latestPresentation)});
}

void appendTracks(std::vector<double>& slots, Stream kind, const StreamState& s) {
    for (const auto& [id, track] : s.tracks)
        slots.insert(slots.end(),
                     {kind == Stream::Video ? 1.0 : 0.0, static_cast<double>(id),
                      static_cast<double>(track.codec),
                      track.configuration ? static_cast<double>(track.configurationPosition) : -1.0,
                      track.severalConfigurations ? 1.0 : 0.0});
}

// `paddingBytes` is a whole number of AMF numbers.
Value privateBlock(const OutputState& s, std::uint32_t paddingBytes) {
    std::vector<double> slots{kPrivateVersion};
    appendStream(slots, s.video);
    appendStream(slots, s.audio);
    slots.insert(slots.end(), {static_cast<double>(s.scriptLastTime),
                               static_cast<double>(s.lastOffset.value_or(0)),
                               static_cast<double>(s.tailPosition),
                               static_cast<double>(s.video.tracks.size() + s.audio.tracks.size())});
    appendTracks(slots, Stream::Video, s.video);
    appendTracks(slots, Stream::Audio, s.audio);
    slots.resize(slots.size() + paddingBytes / kAmfNumber, 0.0);
    return Value::makeNumberArray(std::move(slots));
}

// The onMetaData we write: the first input's properties as they stand, ours in place of the
// first of them by the same name, and ours that it lacks after them all.
class Described {
public:
    explicit Described(const amf0::EncodedObject* carried) : carried_(carried) {}

    bool has(std::string_view key) const {
        return findOwn(key) != own_.end() || (carried_ && carried_->find(key) && !erased(key));
    }
    void set(std::string key, Value value) {
        if (const auto o = findOwn(key); o != own_.end()) {
            o->value = std::move(value);
            return;
        }
        note(key);
        own_.push_back({std::move(key), std::move(value)});
    }
    // Drops the properties of that name, the first input's and ours.
    void erase(std::string_view key) {
        std::erase_if(own_, [key](const Property& p) { return p.key == key; });
        if (!erased(key)) {
            note(key);
            erased_.emplace_back(key);
        }
    }

    // What encode() gives takes this many bytes.
    std::size_t size() const {
        Bytes scratch;
        amf0::writeScriptName(scratch, "onMetaData");
        std::size_t total = scratch.size() + 5 + 3; // the array's type and count, its end
        inOrder([&](std::size_t i) { total += carried_->encoded(i).size(); },
                [&](const Property& own) {
                    scratch.clear();
                    amf0::writeKey(scratch, own.key);
                    amf0::write(scratch, own.value);
                    total += scratch.size();
                });
        return total;
    }

    Bytes encode() const {
        Bytes body;
        body.reserve(size());
        amf0::writeScriptName(body, "onMetaData");
        appendU8(body, static_cast<std::uint8_t>(amf0::Type::EcmaArray));
        const std::size_t countAt = body.size();
        appendU32(body, 0);
        std::uint32_t count = 0;
        inOrder(
            [&](std::size_t i) {
                const auto property = carried_->encoded(i);
                body.insert(body.end(), property.begin(), property.end());
                ++count;
            },
            [&](const Property& own) {
                amf0::writeKey(body, own.key);
                amf0::write(body, own.value);
                ++count;
            });
        body.insert(body.end(), {0, 0, 9});
        storeU32(&body[countAt], count);
        return body;
    }

    // The first input's properties that go on as they stand: their places, and what each
    // takes.
    std::vector<std::pair<std::size_t, std::size_t>> carried() const {
        std::vector<std::pair<std::size_t, std::size_t>> kept;
        inOrder([&](std::size_t i) { kept.emplace_back(i, carried_->encoded(i).size()); },
                [](const Property&) {});
        return kept;
    }

private:
    // Calls carried(i) for each of the first input's properties that goes on as it stands, and
    // own(p) for each of ours, in the order they are written.
    template <class Carried, class Own> void inOrder(Carried&& carried, Own&& own) const {
        std::vector<bool> placed(own_.size());
        for (std::size_t i = 0; carried_ && i < carried_->size(); ++i) {
            const std::string_view key = carried_->key(i);
            if (!noted(key)) {
                carried(i);
                continue;
            }
            if (erased(key))
                continue;
            const auto o = findOwn(key);
            const auto at = static_cast<std::size_t>(o - own_.begin());
            if (o != own_.end() && !placed[at]) {
                placed[at] = true;
                own(*o);
            } else {
                carried(i);
            }
        }
        for (std::size_t i = 0; i < own_.size(); ++i)
            if (!placed[i])
                own(own_[i]);
    }

    std::vector<Property>::iterator findOwn(std::string_view key) {
        return std::find_if(own_.begin(), own_.end(),
                            [key](const Property& p) { return p.key == key; });
    }
    std::vector<Property>::const_iterator findOwn(std::string_view key) const {
        return std::find_if(own_.begin(), own_.end(),
                            [key](const Property& p) { return p.key == key; });
    }
    bool erased(std::string_view key) const {
        return std::find(erased_.begin(), erased_.end(), key) != erased_.end();
    }
    // The first input's keys run to millions: most are told from ours by their length alone.
    void note(std::string_view key) { lengths_.set(std::min(key.size(), lengths_.size() - 1)); }
    bool noted(std::string_view key) const {
        return lengths_[std::min(key.size(), lengths_.size() - 1)];
    }

    const amf0::EncodedObject* carried_;
    std::vector<Property> own_;
    std::vector<std::string> erased_; // of the first input's keys
    std::bitset<64> lengths_;         // of the keys of both, the last for all longer
};

// The reserved room, rounded up to whole AMF numbers.
std::optional<std::uint32_t> inWholeNumbers(std::optional<std::uint32_t> padding) {
    if (padding)
        *padding = (*padding + kAmfNumber - 1) / kAmfNumber * kAmfNumber;
    return padding;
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

Described describe(const OutputState& s, std::uint64_t fileSize, std::uint64_t dataSize,
                   std::optional<std::uint32_t> paddingBytes) {
    Described meta(s.userMetadata ? &*s.userMetadata : nullptr);
    meta.erase("keyframes");
    meta.erase(kPrivateKey);
    const bool hasVideo = s.video.present();
    const Keyframe lastKey = s.keyframes.empty() ? Keyframe{} : s.keyframes.back();
    // Players size their picture and set up their decoders from these before the first frame;
    // the first input's own word stands where it gives one.
    const auto fill = [&meta](const char* key, Value value) {
        if (!meta.has(key))
            meta.set(key, std::move(value));
    };
    const StreamFacts& facts = s.facts;
    if (hasVideo) {
        if (facts.videoCodecId)
            fill("videocodecid", number(*facts.videoCodecId));
        if (facts.pictureSize) {
            fill("width", number(facts.pictureSize->width));
            fill("height", number(facts.pictureSize->height));
        }
        if (facts.frameRate)
            fill("framerate", number(*facts.frameRate));
    }
    if (s.audio.present()) {
        if (facts.audioCodecId)
            fill("audiocodecid", number(*facts.audioCodecId));
        if (facts.audioFormat) {
            fill("audiosamplerate", number(facts.audioFormat->sampleRate));
            fill("audiosamplesize", number(facts.audioFormat->sampleSize));
            fill("stereo", Value::makeBoolean(facts.audioFormat->stereo()));
        }
    }
    meta.set("duration", seconds(s.end()));
    meta.set("filesize", number(static_cast<double>(fileSize)));
    meta.set("datasize", number(static_cast<double>(dataSize)));
    // A size for a stream that is not there is an error to checkers.
    const auto size = [&meta](const char* key, bool present, std::uint64_t bytes) {
        if (present)
            meta.set(key, number(static_cast<double>(bytes)));
        else
            meta.erase(key);
    };
    size("videosize", hasVideo, s.videoBytes);
    size("audiosize", s.audio.present(), s.audioBytes);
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

constexpr std::int64_t kMaxPosition = std::int64_t{1} << 53;
constexpr std::int64_t kMaxTime = 0x7FFFFFFF;

// Reads values back out of metadata that anybody could have edited: a value that is missing,
// fractional or out of range spoils the lot, and the caller rewrites the file instead of
// trusting it.
class Fields {
public:
    explicit Fields(const amf0::EncodedObject& object) : object_(object) {}

    bool ok() const { return ok_; }

    std::int64_t whole(std::string_view key, std::int64_t lo, std::int64_t hi) {
        const auto v = number(key);
        return check(v ? wholeNumber(*v, lo, hi) : std::nullopt, lo);
    }
    // Left out for a stream that is not there.
    std::int64_t count(std::string_view key) {
        return object_.find(key) ? whole(key, 0, kMaxPosition) : 0;
    }
    std::int64_t millis(std::string_view key) {
        const auto v = number(key);
        return check(v ? millisOf(*v) : std::nullopt, 0);
    }
    bool boolean(std::string_view key) {
        const auto v = object_.value(key);
        ok_ = ok_ && v && v->type == amf0::Type::Boolean;
        return v && v->boolean;
    }

private:
    std::optional<double> number(std::string_view key) const {
        const auto v = object_.value(key);
        return v && v->type == amf0::Type::Number ? std::optional(v->number) : std::nullopt;
    }
    std::int64_t check(std::optional<std::int64_t> v, std::int64_t fallback) {
        ok_ = ok_ && v.has_value();
        return v.value_or(fallback);
    }

    const amf0::EncodedObject& object_;
    bool ok_ = true;
};

// Reads the private block's slots, with the same distrust as Fields.
class Slots {
public:
    explicit Slots(const std::vector<double>& numbers) : numbers_(numbers) {}

    bool ok() const { return ok_; }

    std::int64_t whole(std::size_t slot, std::int64_t lo, std::int64_t hi) {
        const auto v = wholeNumber(numbers_[slot], lo, hi);
        ok_ = ok_ && v.has_value();
        return v.value_or(lo);
    }
    void stream(std::size_t first, StreamState& s) {
        s.lastTime = whole(first, kNoTime, kMaxTime);
        s.frameDuration = static_cast<std::uint32_t>(whole(first + 1, 0, kMaxTime));
        // Composition times are signed 24-bit, so a picture may be shown before its timestamp.
        s.latestPresentation = whole(first + 2, kNoTime - 0x800000, kMaxTime + 0x800000);
    }
    // The track whose slots start at `first`, into the stream it names. The configuration
    // itself is not here, only where the tag that set it lies.
    void track(std::size_t first, OutputState& s) {
        const bool video = whole(first, 0, 1) == 1;
        const auto id = static_cast<std::uint8_t>(whole(first + 1, 0, 255));
        TrackState& t = s.stream(video ? Stream::Video : Stream::Audio).tracks[id];
        t.codec = static_cast<CodecId>(whole(first + 2, 0, kNoCodec));
        if (const std::int64_t position = whole(first + 3, -1, kMaxPosition); position >= 0)
            t.configurationPosition = static_cast<std::uint64_t>(position);
        t.severalConfigurations = whole(first + 4, 0, 1) == 1;
    }

private:
    const std::vector<double>& numbers_;
    bool ok_ = true;
};

} // namespace

std::size_t metadataSize(const OutputState& state, std::optional<std::uint32_t> padding) {
    // The body's size does not depend on the numbers in it.
    return describe(state, 0, 0, inWholeNumbers(padding)).size();
}

Bytes metadataBody(const OutputState& state, std::uint64_t fileSize,
                   std::optional<std::uint32_t> padding) {
    padding = inWholeNumbers(padding);
    // datasize counts the onMetaData tag itself.
    const std::size_t size = metadataSize(state, padding);
    return describe(state, fileSize, state.scriptBytes + TagHeader::kSize + size, padding).encode();
}

std::vector<std::string> fitMetadata(OutputState& state, std::optional<std::uint32_t>& padding,
                                     const std::filesystem::path& output) {
    const auto excess = [&] {
        const std::size_t size = metadataSize(state, padding);
        return size > TagHeader::kMaxDataSize ? size - TagHeader::kMaxDataSize : 0;
    };
    std::size_t over = excess();
    const std::optional<std::uint32_t> wanted = padding;
    if (over > 0 && padding) {
        // In whole AMF numbers, as the room is rounded up to them.
        const std::size_t cut = (over + kAmfNumber - 1) / kAmfNumber * kAmfNumber;
        *padding -= static_cast<std::uint32_t>(std::min<std::size_t>(*padding, cut));
        over = excess();
    }
    std::vector<std::string> dropped;
    while (over > 0 && state.userMetadata) {
        auto carried = describe(state, 0, 0, padding).carried();
        if (carried.empty())
            break;
        std::stable_sort(carried.begin(), carried.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        std::vector<bool> drop(state.userMetadata->size());
        std::size_t freed = 0;
        for (auto it = carried.begin(); it != carried.end() && freed < over; ++it) {
            drop[it->first] = true;
            freed += it->second;
            dropped.emplace_back(state.userMetadata->key(it->first));
        }
        state.userMetadata->eraseIf([&drop](std::size_t i) { return drop[i]; });
        // Our own value may stand where one that went stood: the picture size, say.
        over = excess();
    }
    if (over > 0)
        throw Error({.code = Code::MetadataTooLarge,
                     .output = true,
                     .path = output,
                     .count = state.keyframes.size()});
    if (!dropped.empty() && padding) {
        // What the keys that went leave beyond what had to go is room again.
        const std::size_t spare = TagHeader::kMaxDataSize - metadataSize(state, padding);
        *padding += static_cast<std::uint32_t>(
            std::min<std::size_t>(*wanted - *padding, spare / kAmfNumber * kAmfNumber));
    }
    return dropped;
}

std::optional<Bytes> metadataBodyOfSize(const OutputState& state, std::uint64_t fileSize,
                                        std::size_t size) {
    const std::size_t bare = metadataSize(state, 0);
    // The index grows by two numbers a keyframe, so the room left is always whole numbers.
    if (bare > size || (size - bare) % kAmfNumber != 0)
        return std::nullopt;
    return metadataBody(state, fileSize, static_cast<std::uint32_t>(size - bare));
}

std::optional<OutputState> resumeFromMetadata(std::span<const std::uint8_t> body) {
    std::size_t pos = 0;
    if (amf0::readScriptName(body, pos) != "onMetaData")
        return std::nullopt;
    // Most files are none of ours, and some hold megabytes of metadata: a glance for our key
    // (with the type of its value) tells them apart first.
    const std::string ours = std::string(kPrivateKey) + char(amf0::Type::StrictArray);
    if (std::string_view(reinterpret_cast<const char*>(body.data()), body.size()).find(ours) ==
        std::string_view::npos)
        return std::nullopt;
    // Only our own keys are read: the rest goes on as it stands.
    auto meta = amf0::EncodedObject::read(Bytes(body.begin(), body.end()), pos);
    const auto block = meta ? meta->value(kPrivateKey) : std::nullopt;
    if (!block || block->type != amf0::Type::StrictArray || !block->elements.empty() ||
        block->numbers.size() < kSlots)
        return std::nullopt;
    Slots own(block->numbers);
    Fields standard(*meta);
    if (own.whole(kVersion, 0, kMaxTime) != kPrivateVersion)
        return std::nullopt;

    OutputState s;
    own.stream(kVideo, s.video);
    own.stream(kAudio, s.audio);
    const auto tracks = static_cast<std::size_t>(own.whole(kTrackCount, 0, 512));
    if (block->numbers.size() < kSlots + tracks * kTrackSlots)
        return std::nullopt;
    for (std::size_t i = 0; i < tracks; ++i)
        own.track(kSlots + i * kTrackSlots, s);
    s.scriptLastTime = own.whole(kScriptLastTime, kNoTime, kMaxTime);
    s.lastOffset = own.whole(kLastOffset, -kMaxTime, kMaxTime);
    s.tailPosition = static_cast<std::uint64_t>(own.whole(kTailPosition, 0, kMaxPosition));
    s.position = static_cast<std::uint64_t>(standard.whole("filesize", 0, kMaxPosition));
    s.videoBytes = static_cast<std::uint64_t>(standard.count("videosize"));
    s.audioBytes = static_cast<std::uint64_t>(standard.count("audiosize"));
    const auto ownTag = static_cast<std::int64_t>(TagHeader::kSize + body.size());
    s.scriptBytes =
        static_cast<std::uint64_t>(standard.whole("datasize", ownTag, kMaxPosition) - ownTag);
    s.lastTimestamp = static_cast<std::uint32_t>(standard.millis("lasttimestamp"));
    s.lastVideoFrameIsKey = standard.boolean("canSeekToEnd");

    const auto index = meta->value("keyframes");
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
    meta->eraseIf([&meta](std::size_t i) {
        return meta->key(i) == "keyframes" || meta->key(i) == kPrivateKey;
    });
    s.userMetadata = std::move(*meta);
    return s;
}

} // namespace tl::flv
