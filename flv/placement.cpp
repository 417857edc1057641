#include "flv/placement.h"

#include "flv/audio.h"
#include "flv/committed.h"
#include "flv/reader.h"
#include "flv/video.h"

#include <algorithm>
#include <tuple>
#include <utility>
#include <vector>

namespace tl::flv {

namespace {

constexpr int kProbeTags = 64;

void keepMin(std::optional<std::int64_t>& current, std::int64_t value) {
    current = current ? std::min(*current, value) : value;
}

void keepMax(std::optional<std::int64_t>& current, std::int64_t value) {
    current = current ? std::max(*current, value) : value;
}

// Whether a frame of a stream that has not restarted yet is still one of its old ones.
bool isTail(const std::optional<OngoingStream>& ongoing, std::int64_t time) {
    return ongoing && time + kRestartStep >= ongoing->lastTime;
}

} // namespace

// Files are interleaved by time, so the first frames of every stream lie among the first tags.
// Sequence headers and script tags often say 0 whatever the frames say, so they count only
// when there are no frames at all.
InputStart probeStart(const std::filesystem::path& path, std::size_t index, std::uint64_t from,
                      const Ongoing& ongoing) {
    InputFile file(path, kScanWindow, index);
    readAsCommitted(file, [](const Diagnostic&) {});
    TagReader reader(file, [](const Diagnostic&) {});
    if (from != 0)
        reader.seek(from);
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
            const std::int64_t time = tag.header.timestamp;
            if (video.role != PacketRole::Frame) {
            } else if (isTail(ongoing.video, time)) {
                keepMax(start.videoTail, time + ongoing.video->offset);
                keepMax(start.videoTailPresentation,
                        time + ongoing.video->offset + video.compositionTime);
            } else {
                keepMin(start.video, time);
                keepMin(start.videoPresentation, time + video.compositionTime);
            }
        } else if (tag.header.is(TagType::Audio) &&
                   parseAudioTag(prefix).role == PacketRole::Frame) {
            const std::int64_t time = tag.header.timestamp;
            if (isTail(ongoing.audio, time))
                keepMax(start.audioTail, time + ongoing.audio->offset);
            else
                keepMin(start.audio, time);
        }
    }
    start.earliest = start.video ? start.video : start.audio;
    if (start.audio)
        keepMin(start.earliest, *start.audio);
    if (!start.earliest)
        start.earliest = any;
    return start;
}

namespace {

// Whether the pictures of the output and of the input both say when they are shown.
bool presentationKnown(const OutputState& before, const InputStart& start) {
    return before.video.latestPresentation != kNoTime && start.videoPresentation.has_value();
}

// A stream of the input that the output has as well.
struct Common {
    const StreamState& stream;
    std::int64_t first; // the input's first frame of it
    std::int64_t end;   // where the stream's next frame may go in the output
};

std::vector<Common> commonStreams(const OutputState& before, const InputStart& start) {
    // Where pictures are held back for reordering, the input's first is shown some frames after
    // it is decoded; if the output's last were not, the input would show its first picture
    // that much after the end. Decoding needs only a later time than the last frame; when the
    // pictures are shown is for the presentation rule to say.
    const std::int64_t videoEnd = presentationKnown(before, start) && before.video.present()
                                      ? before.video.lastTime + 1
                                      : before.video.end();
    std::vector<Common> common;
    for (const auto& [stream, first, end] :
         {std::tuple{&before.video, start.video, videoEnd},
          std::tuple{&before.audio, start.audio, before.audio.end()}})
        if (stream->present() && first)
            common.push_back({*stream, *first, end});
    return common;
}

// The smallest offset that keeps every stream in decode order: each continues where it ends in
// the output. Encoders start video a few frames before audio (or the other way round), so
// placing the input's earliest tag after the output's latest one would leave a hole in the
// stream that ends first.
std::int64_t decodeOffset(const OutputState& before, const InputStart& start,
                          const std::vector<Common>& common) {
    if (common.empty())
        return before.end() - *start.earliest;
    std::int64_t offset = common.front().end - common.front().first;
    for (const Common& c : common)
        offset = std::max(offset, c.end - c.first);
    return offset;
}

// No picture may be shown before the last one shown so far has had its time. With B-frames, an
// input cut inside a group of pictures ends with a picture shown well after its last decoded
// one.
std::optional<std::int64_t> presentationOffset(const OutputState& before, const InputStart& start) {
    if (!presentationKnown(before, start))
        return std::nullopt;
    const StreamState& video = before.video;
    const std::int64_t shownUntil =
        video.latestPresentation + std::max<std::uint32_t>(video.frameDuration, 1);
    return shownUntil - *start.videoPresentation;
}

// Segments cut from one recording already carry the right timestamps; moving them to the
// computed end would only add a jitter of up to a frame at every join. They continue only if
// every stream starts strictly after its own last tag.
bool continues(const OutputState& before, const InputStart& start,
               const std::vector<Common>& common, std::int64_t kept) {
    if (common.empty())
        return *start.earliest + kept > std::max(before.video.lastTime, before.audio.lastTime);
    return std::ranges::all_of(
        common, [kept](const Common& c) { return c.first + kept > c.stream.lastTime; });
}

} // namespace

std::int64_t placementOffset(const OutputState& before, const InputStart& start) {
    if (before.empty())
        return -*start.earliest;
    const auto common = commonStreams(before, start);
    const auto shown = presentationOffset(before, start);
    const std::int64_t decoded = decodeOffset(before, start, common);
    const std::int64_t offset = shown ? std::max(decoded, *shown) : decoded;
    if (before.lastOffset) {
        const std::int64_t kept = *before.lastOffset;
        const std::int64_t slack = std::max(before.video.frameDuration, before.audio.frameDuration);
        if (continues(before, start, common, kept) && kept <= offset + slack)
            return std::max(kept, shown.value_or(kept));
    }
    return offset;
}

} // namespace tl::flv
