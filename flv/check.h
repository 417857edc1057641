#pragma once

#include "flv/codec.h"
#include "flv/diagnostic.h"
#include "flv/picture_size.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tl::flv {

// One track of an input whose packets name their tracks (enhanced FLV's multitrack).
struct TrackSummary {
    Stream stream = Stream::Video;
    std::uint8_t id = 0;
    CodecId codec = kNoCodec;

    bool operator==(const TrackSummary&) const = default;
};

// What one input holds, as far as a join cares.
struct InputSummary {
    CodecId video = kNoCodec; // of the first track
    CodecId audio = kNoCodec;
    std::optional<PictureSize> pictureSize;
    std::int64_t durationMs = 0;
    // Every track, video first, when the input has any but track 0 of each stream; else empty.
    std::vector<TrackSummary> tracks;
};

// The outcome of checking a list of inputs before joining them.
struct CheckResult {
    // The inputs that can be joined, from the first on, in order.
    std::vector<InputSummary> inputs;
    // Why the first input that cannot follow the ones before it cannot; its `input` is that
    // input's place, the size of `inputs`.
    std::optional<Diagnostic> refusal;
};

// Reads the inputs' tag headers the way a join plans its output, and stops at the first input
// that the join would refuse. Nothing is written. `force`: codecs may differ, as for join().
// `progress`: the share of the reading done, from 0 to 1.
CheckResult checkJoin(
    const std::vector<std::filesystem::path>& inputs, bool force, const WarningSink& warn,
    const std::function<void(double)>& progress = [](double) {});

// One line for the user, e.g. "video H.264 640x360, audio AAC, 0:01:02.345".
std::string describe(const InputSummary& input);

} // namespace tl::flv
