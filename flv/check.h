#pragma once

#include "flv/codec.h"
#include "flv/diagnostic.h"
#include "flv/picture_size.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tl::flv {

// What one input holds, as far as a join cares.
struct InputSummary {
    CodecId video = kNoCodec;
    CodecId audio = kNoCodec;
    std::optional<PictureSize> pictureSize;
    std::int64_t durationMs = 0;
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
CheckResult checkJoin(const std::vector<std::filesystem::path>& inputs, bool force,
                      const WarningSink& warn);

// One line for the user, e.g. "video H.264 640x360, audio AAC, 0:01:02.345".
std::string describe(const InputSummary& input);

} // namespace tl::flv
