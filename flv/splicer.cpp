#include "flv/splicer.h"

#include "flv/audio.h"
#include "flv/audio_config.h"
#include "flv/committed.h"
#include "flv/configuration.h"
#include "flv/error.h"
#include "flv/picture_size.h"
#include "flv/video.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <new>
#include <utility>
#include <vector>

namespace tl::flv {

namespace {

// Decoder configurations are a few hundred bytes; a bigger one is passed through unexamined
// rather than held in memory.
constexpr std::uint32_t kMaxSequenceHeader = 1u << 20;
// FLV timestamps are signed 32-bit to most readers.
constexpr std::int64_t kMaxTimestamp = 0x7FFFFFFF;

} // namespace

struct Splicer::Input {
    Input(const std::filesystem::path& p, std::size_t i, TagReader& r)
        : path(p), index(i), reader(r) {}

    Diagnostic about(Code code, std::optional<std::uint64_t> at = std::nullopt) const {
        return reader.file().about(code, at);
    }

    const std::filesystem::path& path;
    std::size_t index;
    TagReader& reader;
    bool last = false;
    bool keepMetadata = false;
    std::int64_t offset = 0; // of the latest segment
    std::int64_t floor = 0;  // no tag of this input goes before its first frame
    int segment = 0;         // segments begun where timestamps restart
    // Each stream moves to the latest segment when it restarts itself, not before.
    struct Place {
        int segment = 0;
        std::int64_t offset = 0;
        std::int64_t lastTime = kNoTime; // the raw timestamp of its last frame
    };
    Place video;
    Place audio;
    bool warnedRestart = false;
    std::int64_t lastVideoFrame = kNoTime;
    std::int64_t lastAudioFrame = kNoTime;
    // The frames of one video track, that of the first, for the frame rate.
    struct {
        std::uint8_t track = 0;
        std::uint64_t frames = 0;
        std::int64_t first = kNoTime;
        std::int64_t last = kNoTime;
    } rate;
    bool warnedBackwards = false;
    // The codec of each track, as the input's first tag of it names it.
    std::map<std::uint8_t, CodecId> videoCodecs;
    std::map<std::uint8_t, CodecId> audioCodecs;
    bool warnedStrayVideo = false;
    bool warnedStrayAudio = false;
    std::vector<CodecDifference> refusal; // why this input cannot be joined, when it cannot
    // Said once the input is known to be joined: what a refused input would have written is
    // not news.
    std::vector<Diagnostic> configurationChanges;
    bool atEnd = false;           // all tags read; the pending end markers are being written
    std::vector<Tag> pendingEnds; // end markers not yet known to end the output
    Bytes body;                   // scratch for sequence headers and metadata
};

void CopyingSink::put(const TagHeader& out, std::span<const std::uint8_t> body) {
    writer_.writeTag(out, body);
}

void CopyingSink::put(TagReader& reader, const Tag& tag, const TagHeader& out) {
    writer_.copyTag(out, reader.file(), tag.position);
}

Splicer::Splicer(OutputState& state, SpliceOptions options)
    : state_(state), options_(std::move(options)) {}

void Splicer::add(const std::filesystem::path& input, std::size_t index, bool last, TagSink* sink) {
    try {
        addInput(input, index, last, sink);
    } catch (const std::bad_alloc&) {
        // What an input holds can ask for much memory: a large tag, or very many of them.
        throw Error({.code = Code::OutOfMemory, .input = index, .path = input});
    }
}

void Splicer::addInput(const std::filesystem::path& input, std::size_t index, bool last,
                       TagSink* sink) {
    InputFile file(input, kScanWindow, index);
    readAsCommitted(file, options_.warn);
    TagReader reader(file, options_.warn);
    Input in(input, index, reader);
    const InputStart start = probeStart(input, index);
    if (!start.earliest) {
        options_.warn(in.about(Code::NoTags));
        return;
    }
    const std::uint64_t framesBefore = state_.video.frames + state_.audio.frames;
    in.last = last;
    in.keepMetadata = state_.empty() && !state_.userMetadata;
    in.offset = placementOffset(state_, start);
    in.video.offset = in.audio.offset = in.offset;
    in.floor = *start.earliest + in.offset;
    Tag tag;
    while (reader.next(tag)) {
        addTag(in, tag, sink);
        options_.progress(tag.position);
    }
    if (!in.refusal.empty()) {
        Diagnostic refusal = in.about(Code::CodecDiffers);
        refusal.codecs = std::move(in.refusal);
        throw Error(std::move(refusal));
    }
    for (const Diagnostic& change : in.configurationChanges)
        options_.warn(change);
    learnFrameRate(in);
    if (state_.video.frames + state_.audio.frames == framesBefore)
        options_.warn(in.about(Code::NoFrames));
    in.atEnd = true;
    for (const Tag& end : std::vector<Tag>(std::move(in.pendingEnds)))
        addTag(in, end, sink);
    state_.lastOffset = in.offset;
}

void Splicer::startSegment(Input& in, const Tag& tag, bool isVideo) {
    // The other stream may still send a few frames of the old recording before it restarts too;
    // the new segment goes after those.
    const auto ongoing = [&in](const Input::Place& p) -> std::optional<OngoingStream> {
        if (p.segment != in.segment || p.lastTime == kNoTime)
            return std::nullopt;
        return OngoingStream{p.lastTime, p.offset};
    };
    Ongoing others;
    (isVideo ? others.audio : others.video) = ongoing(isVideo ? in.audio : in.video);
    const InputStart start = probeStart(in.path, in.index, tag.position, others);
    OutputState before;
    before.video = state_.video;
    before.audio = state_.audio;
    before.scriptLastTime = state_.scriptLastTime;
    const auto extend = [](std::int64_t& value, std::optional<std::int64_t> tail) {
        if (tail)
            value = std::max(value, *tail);
    };
    extend(before.video.lastTime, start.videoTail);
    extend(before.video.latestPresentation, start.videoTailPresentation);
    extend(before.audio.lastTime, start.audioTail);
    in.offset = placementOffset(before, start);
    ++in.segment;
    if (!in.warnedRestart)
        options_.warn(in.about(Code::TimestampsRestart, tag.position));
    in.warnedRestart = true;
}

bool Splicer::checkCodecs(Input& in, const Tag& tag, std::span<const std::uint8_t> prefix,
                          const VideoTag& video, const AudioTag& audio, Stream kind) {
    const MediaTag& info = kind == Stream::Video ? MediaTag(video) : MediaTag(audio);
    if (!info.multitrack || *info.multitrack == Multitrack::OneTrack)
        return checkCodec(in, tag, info.first, kind);
    // A packet of several tracks: those whose headers lie in the first bytes.
    const auto parts =
        kind == Stream::Video ? videoTracks(prefix, video) : audioTracks(prefix, audio);
    return std::ranges::all_of(
        parts, [&](const TrackPart& part) { return checkCodec(in, tag, part, kind); });
}

bool Splicer::checkCodec(Input& in, const Tag& tag, const TrackPart& part, Stream kind) {
    auto& codecs = kind == Stream::Video ? in.videoCodecs : in.audioCodecs;
    if (const auto [own, first] = codecs.try_emplace(part.id, part.codec); !first) {
        // The input's first tag of the track settled its codec. A later one that names another
        // is damage far more often than a real switch, and no decoder of the track could use
        // it.
        if (part.codec == own->second || options_.force)
            return true;
        bool& warned = kind == Stream::Video ? in.warnedStrayVideo : in.warnedStrayAudio;
        if (!warned) {
            Diagnostic stray = in.about(Code::StrayCodecTag, tag.position);
            stray.codecs = {{kind, own->second, in.path, in.index, part.codec}};
            options_.warn(stray);
        }
        warned = true;
        return false;
    }
    TrackState& track = state_.stream(kind).tracks[part.id];
    if (track.codec == kNoCodec || track.codec == part.codec) {
        if (track.codec == kNoCodec) {
            track.codecSource = in.path;
            track.codecSourceInput = in.index;
        }
        track.codec = part.codec;
        return true;
    }
    const CodecDifference difference{kind, track.codec, track.codecSource, track.codecSourceInput,
                                     part.codec};
    if (!options_.force) {
        // Said once the whole input is read, so one refusal names every difference.
        in.refusal.push_back(difference);
        return true;
    }
    Diagnostic forced = in.about(Code::CodecDiffersForced);
    forced.codecs = {difference};
    options_.warn(forced);
    track.codec = part.codec;
    track.codecSource = in.path;
    track.codecSourceInput = in.index;
    return true;
}

void Splicer::addScriptTag(Input& in, const Tag& tag, TagSink* sink) {
    // Script data, and tags of kinds we do not know, which pass through untouched.
    std::size_t pos = 0;
    if (tag.header.is(TagType::Script) &&
        amf0::readScriptName(in.reader.bodyPrefix(tag, kMediaPrefixSize), pos) == "onMetaData") {
        // Ours replaces every input's; only the first input's keys live on in it.
        if (in.keepMetadata)
            takeMetadata(in, tag);
        return;
    }
    const std::int64_t time =
        std::max({std::int64_t{tag.header.timestamp} + in.offset, in.floor, state_.scriptLastTime});
    state_.scriptLastTime = time;
    state_.scriptBytes += TagHeader::kSize + tag.header.dataSize;
    put(in, tag, time, sink, PacketRole::Other);
}

void Splicer::addTag(Input& in, const Tag& tag, TagSink* sink) {
    const bool isVideo = tag.header.is(TagType::Video);
    if (!isVideo && !tag.header.is(TagType::Audio)) {
        addScriptTag(in, tag, sink);
        return;
    }

    const Stream kind = isVideo ? Stream::Video : Stream::Audio;
    StreamState& stream = state_.stream(kind);
    // An encrypted (filtered) body starts with its encryption header, not with the codec's:
    // such tags pass through unexamined.
    const auto prefix = tag.header.filtered ? std::span<const std::uint8_t>{}
                                            : in.reader.bodyPrefix(tag, kMediaPrefixSize);
    const VideoTag video = isVideo ? parseVideoTag(prefix) : VideoTag{};
    const AudioTag audio = isVideo ? AudioTag{} : parseAudioTag(prefix);
    const MediaTag info = isVideo ? MediaTag(video) : MediaTag(audio);
    if (info.codec != kNoCodec && !checkCodecs(in, tag, prefix, video, audio, kind))
        return;
    Input::Place& place = isVideo ? in.video : in.audio;
    if (info.role == PacketRole::Frame) {
        const std::int64_t raw = tag.header.timestamp;
        if (place.lastTime != kNoTime && raw + kRestartStep < place.lastTime) {
            if (place.segment == in.segment)
                startSegment(in, tag, isVideo);
            place.segment = in.segment;
            place.offset = in.offset;
        }
        place.lastTime = raw;
    }
    std::int64_t time = std::max<std::int64_t>(tag.header.timestamp + place.offset, in.floor);
    if (info.codec != kNoCodec) {
        auto& codecId = isVideo ? state_.facts.videoCodecId : state_.facts.audioCodecId;
        if (!codecId)
            codecId = info.headerCodecId;
    }

    if (info.role == PacketRole::EndOfSequence && !in.atEnd) {
        // A decoder told to stop would not play what follows, so an end marker is kept only
        // when nothing follows it: in the last input, after its last other tag.
        if (in.last)
            in.pendingEnds.push_back(tag);
        return;
    }
    if (info.role == PacketRole::SequenceHeader && tag.header.dataSize <= kMaxSequenceHeader &&
        !takeSequenceHeader(in, tag, kind))
        return;
    if (time < stream.lastTime) {
        if (!in.warnedBackwards)
            options_.warn(in.about(Code::TimestampsBack, tag.position));
        in.warnedBackwards = true;
        time = stream.lastTime;
    }
    if (info.role == PacketRole::Frame)
        countFrame(in, prefix, isVideo, video, audio, time, sink);
    stream.lastTime = time;
    (isVideo ? state_.videoBytes : state_.audioBytes) += TagHeader::kSize + tag.header.dataSize;
    put(in, tag, time, sink, info.role);
}

bool Splicer::takeSequenceHeader(Input& in, const Tag& tag, Stream kind) {
    StreamState& stream = state_.stream(kind);
    in.reader.readBody(tag, in.body);
    const auto configurations =
        configurationsOf(kind == Stream::Video ? TagType::Video : TagType::Audio, in.body);
    // One that cannot be read goes through as it is.
    bool needed = configurations.empty();
    for (const auto& [id, configuration] : configurations) {
        TrackState& track = stream.tracks[id];
        if (!configuration) {
            // A placeholder configures nothing: kept only where it comes before the real one.
            needed = needed || !track.configuration;
            continue;
        }
        if (track.configuration && track.configuration->sameAs(*configuration))
            continue; // the decoder has this configuration already
        needed = true;
        if (track.configuration) {
            if (!track.severalConfigurations && !state_.keyframes.empty())
                state_.headersMissing = true;
            track.severalConfigurations = true;
            // Another codec is a difference of codecs, said (or refused) as such.
            if (track.configuration->codec() == configuration->codec()) {
                Diagnostic changed = in.about(Code::ConfigChanged, tag.position);
                changed.stream = kind;
                in.configurationChanges.push_back(std::move(changed));
            }
        }
        learnFromConfiguration(kind, *configuration);
        track.configuration = *configuration;
        track.configurationPosition = state_.position;
    }
    if (needed)
        for (const auto& [id, configuration] : configurations)
            if (configuration)
                joinHeaderRun(kind, id);
    return needed;
}

void Splicer::countFrame(Input& in, std::span<const std::uint8_t> prefix, bool isVideo,
                         const VideoTag& video, const AudioTag& audio, std::int64_t time,
                         TagSink* sink) {
    StreamState& stream = isVideo ? state_.video : state_.audio;
    learnFromFrame(in, prefix, video, audio, time);
    ++stream.frames;
    std::int64_t& lastFrame = isVideo ? in.lastVideoFrame : in.lastAudioFrame;
    if (lastFrame != kNoTime && time > lastFrame)
        stream.frameDuration = static_cast<std::uint32_t>(time - lastFrame);
    lastFrame = time;
    stream.latestPresentation = std::max(stream.latestPresentation, time + video.compositionTime);
    if (isVideo) {
        state_.lastVideoFrameIsKey = video.keyframe;
        // The keyframes of several tracks at one time share one entry: the first, which the
        // others follow.
        if (video.keyframe && (state_.keyframes.empty() || state_.keyframes.back().time != time))
            state_.keyframes.push_back({static_cast<std::uint32_t>(time), seekPoint(time, sink)});
    }
}

void Splicer::joinHeaderRun(Stream kind, std::uint8_t track) {
    if (!state_.headerRun)
        state_.headerRun = HeaderRun{state_.position, {}};
    if (!state_.headerRun->holds(kind, track))
        state_.headerRun->tracks.emplace_back(kind, track);
}

std::uint64_t Splicer::seekPoint(std::int64_t time, TagSink* sink) {
    // A player that seeks here knows only what it read before, which may be any configuration
    // of the output: each track that has several gets its own right before the keyframe.
    bool needsHeaders = false;
    for (const Stream kind : {Stream::Video, Stream::Audio}) {
        for (const auto& [id, track] : state_.stream(kind).tracks) {
            if (!track.severalConfigurations || !track.configuration)
                continue;
            needsHeaders = true;
            if (state_.headerRun && state_.headerRun->holds(kind, id))
                continue;
            joinHeaderRun(kind, id);
            const Bytes& header = track.configuration->header();
            TagHeader out;
            out.type =
                static_cast<std::uint8_t>(kind == Stream::Video ? TagType::Video : TagType::Audio);
            out.dataSize = static_cast<std::uint32_t>(header.size());
            // Audio runs a little ahead of video in the file: its header must not go back.
            out.timestamp =
                static_cast<std::uint32_t>(std::max(time, state_.stream(kind).lastTime));
            if (sink)
                sink->put(out, header);
            (kind == Stream::Video ? state_.videoBytes : state_.audioBytes) +=
                TagHeader::kSize + out.dataSize;
            state_.position += out.totalSize();
            state_.tailPosition = state_.position;
        }
    }
    return needsHeaders ? state_.headerRun->start : state_.position;
}

void Splicer::learnFromConfiguration(Stream kind, const Configuration& configuration) {
    StreamFacts& facts = state_.facts;
    if (kind == Stream::Video && !facts.pictureSize)
        facts.pictureSize = configurationPictureSize(configuration.codec(), configuration.record());
    if (kind == Stream::Audio && !facts.audioFormat)
        facts.audioFormat = configurationAudioFormat(configuration.codec(), configuration.record());
}

void Splicer::learnFromFrame(Input& in, std::span<const std::uint8_t> prefix, const VideoTag& video,
                             const AudioTag& audio, std::int64_t time) {
    StreamFacts& facts = state_.facts;
    if (video.role == PacketRole::Frame) {
        if (in.rate.frames == 0) {
            in.rate.track = video.first.id;
            in.rate.first = time;
        }
        if (video.first.id == in.rate.track) {
            ++in.rate.frames;
            in.rate.last = time;
        }
        if (!facts.pictureSize && video.keyframe)
            facts.pictureSize = framePictureSize(video.codec, prefix.subspan(video.first.offset));
    } else if (!facts.audioFormat) {
        facts.audioFormat = legacyAudioFormat(audio);
        if (!facts.audioFormat)
            facts.audioFormat = frameAudioFormat(audio.codec, prefix.subspan(audio.first.offset));
    }
}

void Splicer::learnFrameRate(const Input& in) {
    if (state_.facts.frameRate || in.rate.frames < 2 || in.rate.last <= in.rate.first)
        return;
    // Rounded so that rates like 30000/1001 read as they are usually written.
    const double rate = 1000.0 * static_cast<double>(in.rate.frames - 1) /
                        static_cast<double>(in.rate.last - in.rate.first);
    state_.facts.frameRate = std::round(rate * 1000.0) / 1000.0;
}

void Splicer::takeMetadata(Input& in, const Tag& tag) {
    in.keepMetadata = false;
    in.reader.readBody(tag, in.body);
    std::size_t pos = 0;
    amf0::readScriptName(in.body, pos);
    // Kept as it stands: millions of small values would cost a hundred times their bytes read.
    if (auto carried = amf0::EncodedObject::read(std::move(in.body), pos)) {
        state_.userMetadata = std::move(*carried);
        state_.userMetadataSource = in.path;
        state_.userMetadataInput = in.index;
    } else {
        options_.warn(in.about(Code::MetadataUnreadable, tag.position));
    }
}

void Splicer::put(Input& in, const Tag& tag, std::int64_t time, TagSink* sink, PacketRole role) {
    if (time > kMaxTimestamp)
        throw Error(in.about(Code::TooLong, tag.position));
    TagHeader out = tag.header;
    out.timestamp = static_cast<std::uint32_t>(time);
    out.streamId = 0;
    if (sink)
        sink->put(in.reader, tag, out);
    state_.lastTimestamp = std::max(state_.lastTimestamp, out.timestamp);
    state_.position += out.totalSize();
    if (role != PacketRole::SequenceHeader)
        state_.headerRun.reset();
    // Appending in place starts at the tail, so trailing end markers get replaced.
    if (role != PacketRole::EndOfSequence) {
        state_.tailPosition = state_.position;
        in.pendingEnds.clear();
    }
}

} // namespace tl::flv
