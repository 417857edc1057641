#include "flv/check.h"

#include "flv/error.h"
#include "flv/file_lock.h"
#include "flv/splicer.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace tl::flv {

namespace {

// The input on its own: the joined file only knows the codecs and picture size in force, not
// which input brought them, and it keeps only the first input's onMetaData.
InputSummary summarize(const std::filesystem::path& input, std::size_t index,
                       const std::function<void(std::uint64_t)>& progress) {
    OutputState state;
    Splicer(state, {true, [](const Diagnostic&) {}, progress}).add(input, index, true, nullptr);
    InputSummary summary;
    summary.video = state.video.present() ? state.video.codec() : kNoCodec;
    summary.audio = state.audio.present() ? state.audio.codec() : kNoCodec;
    summary.pictureSize = state.facts.pictureSize;
    if (!summary.pictureSize && state.userMetadata) {
        // A stream whose headers do not tell its picture size may still have it in metadata.
        const auto width = state.userMetadata->value("width");
        const auto height = state.userMetadata->value("height");
        if (width && height && width->type == amf0::Type::Number &&
            height->type == amf0::Type::Number && width->number >= 1 && height->number >= 1 &&
            width->number < 65536 && height->number < 65536)
            summary.pictureSize = PictureSize{static_cast<std::uint32_t>(width->number),
                                              static_cast<std::uint32_t>(height->number)};
    }
    summary.durationMs = state.empty() ? 0 : state.end();
    for (const Stream stream : {Stream::Video, Stream::Audio}) {
        for (const auto& [id, track] : state.stream(stream).tracks)
            summary.tracks.push_back({stream, id, track.codec});
    }
    const bool onlyTrackZero = std::all_of(summary.tracks.begin(), summary.tracks.end(),
                                           [](const TrackSummary& t) { return t.id == 0; });
    if (onlyTrackZero)
        summary.tracks.clear();
    return summary;
}

std::string duration(std::int64_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%03lld",
                  static_cast<long long>(ms / 3600000), static_cast<long long>(ms / 60000 % 60),
                  static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000));
    return text;
}

} // namespace

CheckResult checkJoin(const std::vector<std::filesystem::path>& inputs, bool force,
                      const WarningSink& warn, const std::function<void(double)>& progress) {
    // Each input is read twice: on its own, then as the join plans it.
    std::vector<std::uint64_t> sizes;
    std::uint64_t total = 0;
    for (const auto& input : inputs) {
        std::error_code unknown; // a file that cannot be read fails below, with its reason
        const std::uintmax_t size = std::filesystem::file_size(input, unknown);
        sizes.push_back(unknown ? 0 : size);
        total += 2 * sizes.back();
    }
    std::uint64_t done = 0;
    const auto reached = [&](std::uint64_t position) {
        progress(static_cast<double>(done + position) /
                 static_cast<double>(std::max<std::uint64_t>(total, 1)));
    };
    CheckResult result;
    // The same planning pass as a join's, so the check refuses exactly what a join would.
    OutputState plan;
    Splicer planner(plan, {force, warn, reached});
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        try {
            // Read as one committed state, as a join reads it.
            const auto reading = FileLock::forReading(inputs[i], i, kLockWait, [] {});
            InputSummary summary = summarize(inputs[i], i, reached);
            done += sizes[i];
            planner.add(inputs[i], i, i + 1 == inputs.size(), nullptr);
            done += sizes[i];
            result.inputs.push_back(summary);
        } catch (const Error& e) {
            result.refusal = e.diagnostic();
            break;
        }
    }
    return result;
}

namespace {

std::string pictureSizeText(const std::optional<PictureSize>& size) {
    if (!size)
        return {};
    return ' ' + std::to_string(size->width) + 'x' + std::to_string(size->height);
}

// A multitrack input names each track, so a user can tell a server's renditions apart. The check
// knows one picture size, the first one the input's headers tell: a recorder writes its first
// track's header first, so it goes with that track.
std::vector<std::string> describeTracks(const InputSummary& input) {
    std::vector<std::string> parts;
    for (const Stream stream : {Stream::Video, Stream::Audio}) {
        const bool video = stream == Stream::Video;
        const std::size_t before = parts.size();
        for (const TrackSummary& track : input.tracks) {
            if (track.stream != stream)
                continue;
            parts.push_back((video ? "video track " : "audio track ") + std::to_string(track.id) +
                            ' ' + codecName(stream, track.codec));
            if (video && parts.size() == before + 1)
                parts.back() += pictureSizeText(input.pictureSize);
        }
        if (parts.size() == before)
            parts.emplace_back(video ? "no video" : "no audio");
    }
    return parts;
}

} // namespace

std::string describe(const InputSummary& input) {
    std::vector<std::string> parts;
    if (!input.tracks.empty()) {
        parts = describeTracks(input);
    } else {
        parts.push_back(input.video == kNoCodec ? "no video"
                                                : "video " + videoCodecName(input.video) +
                                                      pictureSizeText(input.pictureSize));
        parts.push_back(input.audio == kNoCodec ? "no audio"
                                                : "audio " + audioCodecName(input.audio));
    }
    parts.push_back(duration(input.durationMs));
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : ", ") + part;
    return text;
}

} // namespace tl::flv
