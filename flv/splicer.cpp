#include "flv/splicer.h"

#include "flv/audio.h"
#include "flv/committed.h"
#include "flv/error.h"
#include "flv/picture_size.h"
#include "flv/video.h"

#include <algorithm>
#include <cmath>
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
    std::int64_t firstVideoFrame = kNoTime;
    std::uint64_t videoFrames = 0;
    bool warnedBackwards = false;
    CodecId videoCodec = kNoCodec; // as the input's first tags name them
    CodecId audioCodec = kNoCodec;
    bool warnedStrayVideo = false;
    bool warnedStrayAudio = false;
    std::vector<CodecDifference> refusal; // why this input cannot be joined, when it cannot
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

bool Splicer::checkCodec(Input& in, const Tag& tag, CodecId codec, bool isVideo) {
    StreamState& stream = isVideo ? state_.video : state_.audio;
    CodecId& own = isVideo ? in.videoCodec : in.audioCodec;
    const Stream kind = isVideo ? Stream::Video : Stream::Audio;
    if (own != kNoCodec) {
        // The input's first tag settled its codec. A later one that names another is damage far
        // more often than a real switch, and no decoder of the stream could use it.
        if (codec == own || options_.force)
            return true;
        bool& warned = isVideo ? in.warnedStrayVideo : in.warnedStrayAudio;
        if (!warned) {
            Diagnostic stray = in.about(Code::StrayCodecTag, tag.position);
            stray.codecs = {{kind, own, in.path, in.index, codec}};
            options_.warn(stray);
        }
        warned = true;
        return false;
    }
    own = codec;
    if (stream.codec == kNoCodec || stream.codec == codec) {
        if (stream.codec == kNoCodec) {
            stream.codecSource = in.path;
            stream.codecSourceInput = in.index;
        }
        stream.codec = codec;
        return true;
    }
    const CodecDifference difference{kind, stream.codec, stream.codecSource,
                                     stream.codecSourceInput, codec};
    if (!options_.force) {
        // Said once the whole input is read, so one refusal names every difference.
        in.refusal.push_back(difference);
        return true;
    }
    Diagnostic forced = in.about(Code::CodecDiffersForced);
    forced.codecs = {difference};
    options_.warn(forced);
    stream.codec = codec;
    stream.codecSource = in.path;
    stream.codecSourceInput = in.index;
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

    StreamState& stream = isVideo ? state_.video : state_.audio;
    // An encrypted (filtered) body starts with its encryption header, not with the codec's:
    // such tags pass through unexamined.
    const auto prefix = tag.header.filtered ? std::span<const std::uint8_t>{}
                                            : in.reader.bodyPrefix(tag, kMediaPrefixSize);
    const VideoTag video = isVideo ? parseVideoTag(prefix) : VideoTag{};
    const AudioTag audio = isVideo ? AudioTag{} : parseAudioTag(prefix);
    const MediaTag info = isVideo ? MediaTag(video) : MediaTag(audio);
    if (info.codec != kNoCodec && !checkCodec(in, tag, info.codec, isVideo))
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
        !takeSequenceHeader(in, tag, isVideo, video, audio))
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

bool Splicer::takeSequenceHeader(Input& in, const Tag& tag, bool isVideo, const VideoTag& video,
                                 const AudioTag& audio) {
    StreamState& stream = isVideo ? state_.video : state_.audio;
    in.reader.readBody(tag, in.body);
    if (in.body == stream.sequenceHeader)
        return false; // the decoder has this configuration already
    if (stream.firstSequenceHeader.empty()) {
        stream.firstSequenceHeader = in.body;
        stream.firstSequenceHeaderPosition = state_.position;
    }
    const bool change = !stream.sequenceHeader.empty();
    stream.sequenceHeader = in.body;
    stream.sequenceHeaderPosition = state_.position;
    stream.differsFromFirst = stream.sequenceHeader != stream.firstSequenceHeader;
    if (change) {
        Diagnostic changed = in.about(Code::ConfigChanged, tag.position);
        changed.stream = isVideo ? Stream::Video : Stream::Audio;
        changed.repeated = stream.differsFromFirst;
        options_.warn(changed);
        joinHeaderRun(isVideo);
    }
    learnFromSequenceHeader(in.body, video, audio);
    return true;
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
        if (video.keyframe)
            state_.keyframes.push_back({static_cast<std::uint32_t>(time), seekPoint(time, sink)});
    }
}

void Splicer::joinHeaderRun(bool isVideo) {
    if (!state_.headerRun)
        state_.headerRun = HeaderRun{state_.position};
    (isVideo ? state_.headerRun->video : state_.headerRun->audio) = true;
}

std::uint64_t Splicer::seekPoint(std::int64_t time, TagSink* sink) {
    // A player that seeks here has only the output's first configuration (or whatever it last
    // read): in a part that has another, the keyframe brings its own.
    for (const bool isVideo : {true, false}) {
        const StreamState& stream = isVideo ? state_.video : state_.audio;
        const bool inRun =
            state_.headerRun && (isVideo ? state_.headerRun->video : state_.headerRun->audio);
        if (!stream.differsFromFirst || inRun)
            continue;
        joinHeaderRun(isVideo);
        TagHeader out;
        out.type = static_cast<std::uint8_t>(isVideo ? TagType::Video : TagType::Audio);
        out.dataSize = static_cast<std::uint32_t>(stream.sequenceHeader.size());
        out.timestamp = static_cast<std::uint32_t>(time);
        if (sink)
            sink->put(out, stream.sequenceHeader);
        (isVideo ? state_.videoBytes : state_.audioBytes) += TagHeader::kSize + out.dataSize;
        state_.position += out.totalSize();
        state_.tailPosition = state_.position;
    }
    return state_.headerRun ? state_.headerRun->start : state_.position;
}

void Splicer::learnFromSequenceHeader(const Bytes& body, const VideoTag& video,
                                      const AudioTag& audio) {
    StreamFacts& facts = state_.facts;
    if (video.codec == fourCc("avc1") && !video.multitrack && !facts.pictureSize)
        facts.pictureSize = avcPictureSize(std::span(body).subspan(video.payloadOffset));
    if (audio.codec == fourCc("mp4a") && !audio.multitrack && !facts.audioFormat)
        facts.audioFormat = aacAudioFormat(std::span(body).subspan(audio.payloadOffset));
}

void Splicer::learnFromFrame(Input& in, std::span<const std::uint8_t> prefix, const VideoTag& video,
                             const AudioTag& audio, std::int64_t time) {
    StreamFacts& facts = state_.facts;
    if (video.role == PacketRole::Frame) {
        if (in.videoFrames++ == 0)
            in.firstVideoFrame = time;
        if (!facts.pictureSize && video.keyframe)
            facts.pictureSize = framePictureSize(video.codec, prefix.subspan(video.payloadOffset));
    } else if (!facts.audioFormat) {
        facts.audioFormat = legacyAudioFormat(audio);
    }
}

void Splicer::learnFrameRate(const Input& in) {
    if (state_.facts.frameRate || in.videoFrames < 2 || in.lastVideoFrame <= in.firstVideoFrame)
        return;
    // Rounded so that rates like 30000/1001 read as they are usually written.
    const double rate = 1000.0 * static_cast<double>(in.videoFrames - 1) /
                        static_cast<double>(in.lastVideoFrame - in.firstVideoFrame);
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
