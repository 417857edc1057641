#include "flv/check.h"

#include "flv/error.h"
#include "flv/file_lock.h"
#include "flv/splicer.h"

#include <cstdio>
#include <sstream>

namespace tl::flv {

namespace {

SpliceOptions planning(bool force, const WarningSink& warn) {
    return {force, warn};
}

// The input on its own: the joined file only knows the codecs and picture size in force, not
// which input brought them, and it keeps only the first input's onMetaData.
InputSummary summarize(const std::filesystem::path& input, std::size_t index) {
    OutputState state;
    Splicer(state, planning(true, [](const Diagnostic&) {})).add(input, index, true, nullptr);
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
                      const WarningSink& warn) {
    CheckResult result;
    // The same planning pass as a join's, so the check refuses exactly what a join would.
    OutputState plan;
    Splicer planner(plan, planning(force, warn));
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        try {
            // Read as one committed state, as a join reads it.
            const auto reading = FileLock::forReading(inputs[i], i, kLockWait, [] {});
            InputSummary summary = summarize(inputs[i], i);
            planner.add(inputs[i], i, i + 1 == inputs.size(), nullptr);
            result.inputs.push_back(summary);
        } catch (const Error& e) {
            result.refusal = e.diagnostic();
            break;
        }
    }
    return result;
}

std::string describe(const InputSummary& input) {
    std::ostringstream text;
    if (input.video == kNoCodec) {
        text << "no video";
    } else {
        text << "video " << videoCodecName(input.video);
        if (input.pictureSize)
            text << ' ' << input.pictureSize->width << 'x' << input.pictureSize->height;
    }
    if (input.audio == kNoCodec)
        text << ", no audio";
    else
        text << ", audio " << audioCodecName(input.audio);
    text << ", " << duration(input.durationMs);
    return text.str();
}

} // namespace tl::flv
