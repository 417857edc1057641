#include "flv/splicer.h"

#include "flv/audio.h"
#include "flv/video.h"

#include <algorithm>

namespace tl::flv {

namespace {

constexpr int kProbeTags = 64;
// Decoder configurations are a few hundred bytes; a bigger one is passed through unexamined
// rather than held in memory.
constexpr std::uint32_t kMaxSequenceHeader = 1u << 20;
// FLV timestamps are signed 32-bit to most readers.
constexpr std::int64_t kMaxTimestamp = 0x7FFFFFFF;

void keepMin(std::optional<std::int64_t>& current, std::int64_t value) {
    current = current ? std::min(*current, value) : value;
}

// Where an input starts, from its first few dozen tags: files are interleaved by time, so the
// first frames of every stream lie among them. Sequence headers and script tags often say 0
// whatever the frames say, so they count only when there are no frames at all.
InputStart probeStart(const std::filesystem::path& path) {
    InputFile file(path, SpliceOptions::kScanWindow);
    TagReader reader(file, [](const std::string&) {});
    std::optional<std::int64_t> frames;
    std::optional<std::int64_t> any;
    InputStart start;
    Tag tag;
    for (int i = 0; i < kProbeTags && reader.next(tag); ++i) {
        keepMin(any, tag.header.timestamp);
        if (tag.header.filtered)
            continue; // an encrypted body tells nothing
        const auto prefix = reader.bodyPrefix(tag, kMediaPrefixSize);
        if (tag.header.is(TagType::Video)) {
            const VideoTag video = parseVideoTag(prefix);
            if (video.role == PacketRole::Frame) {
                keepMin(frames, tag.header.timestamp);
                keepMin(start.videoPresentation,
                        std::int64_t{tag.header.timestamp} + video.compositionTime);
            }
        } else if (tag.header.is(TagType::Audio) &&
                   parseAudioTag(prefix).role == PacketRole::Frame) {
            keepMin(frames, tag.header.timestamp);
        }
    }
    start.earliest = frames ? frames : any;
    return start;
}

} // namespace

struct Splicer::Input {
    Input(const std::filesystem::path& p, TagReader& r) : path(p), reader(r) {}

    const std::filesystem::path& path;
    TagReader& reader;
    bool last = false;
    bool keepMetadata = false;
    std::int64_t offset = 0;
    std::int64_t floor = 0; // no tag of this input goes before its first frame
    std::int64_t lastVideoFrame = kNoTime;
    std::int64_t lastAudioFrame = kNoTime;
    bool warnedBackwards = false;
    CodecId videoCodec = kNoCodec; // as the input's first tags name them
    CodecId audioCodec = kNoCodec;
    bool warnedStrayVideo = false;
    bool warnedStrayAudio = false;
    std::string refusal;          // why this input cannot be joined, when it cannot
    bool atEnd = false;           // all tags read; the pending end markers are being written
    std::vector<Tag> pendingEnds; // end markers not yet known to end the output
    Bytes body;                   // scratch for sequence headers and metadata
};

void CopyingSink::put(TagReader& reader, const Tag& tag, const TagHeader& out) {
    writer_.copyTag(out, reader.file(), tag.position);
}

Splicer::Splicer(OutputState& state, SpliceOptions options)
    : state_(state), options_(std::move(options)) {}

std::int64_t Splicer::offsetFor(const InputStart& start) const {
    const std::int64_t earliest = *start.earliest;
    if (state_.empty())
        return -earliest;
    std::int64_t offset = decodeOffsetFor(earliest);
    // No picture may be shown before the last one shown so far has had its time. With
    // B-frames, an input cut inside a group of pictures ends with a picture shown well after
    // its last decoded one.
    const StreamState& video = state_.video;
    if (video.latestPresentation != kNoTime && start.videoPresentation) {
        const std::int64_t shownUntil =
            video.latestPresentation + std::max<std::uint32_t>(video.frameDuration, 1);
        offset = std::max(offset, shownUntil - *start.videoPresentation);
    }
    return offset;
}

std::int64_t Splicer::decodeOffsetFor(std::int64_t earliest) const {
    const std::int64_t end = state_.end();
    if (state_.lastOffset) {
        // Segments cut from one recording already carry the right timestamps; moving them to
        // the computed end would only add a jitter of up to a frame at every join.
        const std::int64_t continued = earliest + *state_.lastOffset;
        const std::int64_t lastTime = std::max(state_.video.lastTime, state_.audio.lastTime);
        const std::int64_t slack = std::max(state_.video.frameDuration, state_.audio.frameDuration);
        if (continued > lastTime && continued <= end + slack)
            return *state_.lastOffset;
    }
    return end - earliest;
}

void Splicer::add(const std::filesystem::path& input, bool last, TagSink* sink) {
    InputFile file(input, SpliceOptions::kScanWindow);
    TagReader reader(file, options_.warn);
    const InputStart start = probeStart(input);
    if (!start.earliest) {
        options_.warn(quoted(input) + " holds no tags; nothing of it is joined");
        return;
    }
    Input in(input, reader);
    in.last = last;
    in.keepMetadata = state_.empty() && !state_.userMetadata;
    in.offset = offsetFor(start);
    in.floor = *start.earliest + in.offset;
    Tag tag;
    while (reader.next(tag)) {
        addTag(in, tag, sink);
        options_.progress(tag.position);
    }
    if (!in.refusal.empty())
        throw Error(in.refusal + "; use --force to join them anyway");
    in.atEnd = true;
    for (const Tag& end : std::vector<Tag>(std::move(in.pendingEnds)))
        addTag(in, end, sink);
    state_.lastOffset = in.offset;
}

bool Splicer::checkCodec(Input& in, const Tag& tag, CodecId codec, bool isVideo) {
    StreamState& stream = isVideo ? state_.video : state_.audio;
    CodecId& own = isVideo ? in.videoCodec : in.audioCodec;
    const char* kind = isVideo ? "video" : "audio";
    const auto name = isVideo ? videoCodecName : audioCodecName;
    if (own != kNoCodec) {
        // The input's first tag settled its codec. A later one that names another is damage far
        // more often than a real switch, and no decoder of the stream could use it.
        if (codec == own || options_.force)
            return true;
        bool& warned = isVideo ? in.warnedStrayVideo : in.warnedStrayAudio;
        if (!warned)
            options_.warn(quoted(in.path) + ": the " + kind + " tag at offset " +
                          std::to_string(tag.position) + " names " + name(codec) + " among " +
                          name(own) + " (damaged?); such tags are dropped");
        warned = true;
        return false;
    }
    own = codec;
    if (stream.codec == kNoCodec || stream.codec == codec) {
        if (stream.codec == kNoCodec)
            stream.codecSource = in.path;
        stream.codec = codec;
        return true;
    }
    const std::string difference = std::string("the ") + kind + " codec differs (" +
                                   name(stream.codec) + " in " + quoted(stream.codecSource) + ", " +
                                   name(codec) + " in " + quoted(in.path) + ")";
    if (!options_.force) {
        // Said once the whole input is read, so one message names every difference.
        in.refusal += (in.refusal.empty() ? "cannot join " + quoted(stream.codecSource) + " and " +
                                                quoted(in.path) + ": "
                                          : std::string(", and ")) +
                      difference;
        return true;
    }
    options_.warn(difference + "; joined anyway because of --force");
    stream.codec = codec;
    stream.codecSource = in.path;
    return true;
}

void Splicer::addTag(Input& in, const Tag& tag, TagSink* sink) {
    std::int64_t time = std::max<std::int64_t>(tag.header.timestamp + in.offset, in.floor);
    const bool isVideo = tag.header.is(TagType::Video);
    if (!isVideo && !tag.header.is(TagType::Audio)) {
        // Script data, and tags of kinds we do not know, which pass through untouched.
        std::size_t pos = 0;
        if (tag.header.is(TagType::Script) &&
            amf0::readScriptName(in.reader.bodyPrefix(tag, kMediaPrefixSize), pos) ==
                "onMetaData") {
            // Ours replaces every input's; only the first input's keys live on in it.
            if (in.keepMetadata)
                takeMetadata(in, tag);
            return;
        }
        time = std::max(time, state_.scriptLastTime);
        state_.scriptLastTime = time;
        state_.scriptBytes += TagHeader::kSize + tag.header.dataSize;
        put(in, tag, time, sink, false);
        return;
    }

    StreamState& stream = isVideo ? state_.video : state_.audio;
    // An encrypted (filtered) body starts with its encryption header, not with the codec's:
    // such tags pass through unexamined.
    const auto prefix = tag.header.filtered ? std::span<const std::uint8_t>{}
                                            : in.reader.bodyPrefix(tag, kMediaPrefixSize);
    const VideoTag video = isVideo ? parseVideoTag(prefix) : VideoTag{};
    const MediaTag info = isVideo ? MediaTag(video) : MediaTag(parseAudioTag(prefix));
    if (info.codec != kNoCodec && !checkCodec(in, tag, info.codec, isVideo))
        return;

    if (info.role == PacketRole::EndOfSequence && !in.atEnd) {
        // A decoder told to stop would not play what follows, so an end marker is kept only
        // when nothing follows it: in the last input, after its last other tag.
        if (in.last)
            in.pendingEnds.push_back(tag);
        return;
    }
    if (info.role == PacketRole::SequenceHeader && tag.header.dataSize <= kMaxSequenceHeader) {
        in.reader.readBody(tag, in.body);
        if (in.body == stream.sequenceHeader)
            return; // the decoder has this configuration already
        if (!stream.sequenceHeader.empty())
            options_.warn(quoted(in.path) + ": the " + (isVideo ? "video" : "audio") +
                          " configuration differs from the one before (a new " +
                          (isVideo ? "resolution" : "audio format") +
                          "?); a new sequence header is written at the join");
        stream.sequenceHeader = in.body;
        stream.sequenceHeaderPosition = state_.position;
        if (isVideo && info.codec == fourCc("avc1") && !info.multitrack && !state_.pictureSize)
            state_.pictureSize = avcPictureSize(std::span(in.body).subspan(video.payloadOffset));
    }

    if (time < stream.lastTime) {
        if (!in.warnedBackwards)
            options_.warn(quoted(in.path) + ": timestamps go back at offset " +
                          std::to_string(tag.position) +
                          "; the tags are kept in file order with timestamps held level");
        in.warnedBackwards = true;
        time = stream.lastTime;
    }
    if (info.role == PacketRole::Frame) {
        std::int64_t& lastFrame = isVideo ? in.lastVideoFrame : in.lastAudioFrame;
        if (lastFrame != kNoTime && time > lastFrame)
            stream.frameDuration = static_cast<std::uint32_t>(time - lastFrame);
        lastFrame = time;
        stream.latestPresentation =
            std::max(stream.latestPresentation, time + video.compositionTime);
        if (isVideo) {
            state_.lastVideoFrameIsKey = video.keyframe;
            if (video.keyframe)
                state_.keyframes.push_back({static_cast<std::uint32_t>(time), state_.position});
        }
    }
    stream.lastTime = time;
    (isVideo ? state_.videoBytes : state_.audioBytes) += TagHeader::kSize + tag.header.dataSize;
    put(in, tag, time, sink, info.role == PacketRole::EndOfSequence);
}

void Splicer::takeMetadata(Input& in, const Tag& tag) {
    in.keepMetadata = false;
    in.reader.readBody(tag, in.body);
    std::size_t pos = 0;
    amf0::readScriptName(in.body, pos);
    auto value = amf0::read(in.body, pos);
    if (value && (value->type == amf0::Type::EcmaArray || value->type == amf0::Type::Object))
        state_.userMetadata = std::move(*value);
    else
        options_.warn(quoted(in.path) + ": its onMetaData cannot be read; its keys are not kept");
}

void Splicer::put(Input& in, const Tag& tag, std::int64_t time, TagSink* sink, bool endMarker) {
    if (time > kMaxTimestamp)
        throw Error("the joined file would run longer than FLV timestamps reach (24 days); " +
                    quoted(in.path) + " does not fit");
    TagHeader out = tag.header;
    out.timestamp = static_cast<std::uint32_t>(time);
    out.streamId = 0;
    if (sink)
        sink->put(in.reader, tag, out);
    state_.lastTimestamp = std::max(state_.lastTimestamp, out.timestamp);
    state_.position += out.totalSize();
    // Appending in place starts at the tail, so trailing end markers get replaced.
    if (!endMarker) {
        state_.tailPosition = state_.position;
        in.pendingEnds.clear();
    }
}

} // namespace tl::flv
