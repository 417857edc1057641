#pragma once

// Where each input goes in the output: the one offset added to all its timestamps. Also used
// for a segment that starts inside an input, where its timestamps restart.

#include "flv/output_state.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace tl::flv {

// A frame that goes back further than this in its stream starts a new segment. Less is jitter,
// or a muxer that wrote presentation times of reordered pictures, and is held level instead.
inline constexpr std::int64_t kRestartStep = 500;

// A stream of the input that still goes on with its old timestamps while another one has
// restarted: the raw time of its last frame and the offset its frames are placed with.
struct OngoingStream {
    std::int64_t lastTime = 0;
    std::int64_t offset = 0;
};

struct Ongoing {
    std::optional<OngoingStream> video;
    std::optional<OngoingStream> audio;
};

// Where an input (or a segment) starts, from its first few dozen tags: the earliest frame, the
// first frame of each stream, and the earliest time one of its pictures is shown. The frames
// of an ongoing stream that do not go back still belong to what came before: the tail fields
// say where they end, placed.
struct InputStart {
    std::optional<std::int64_t> earliest; // empty: no tags
    std::optional<std::int64_t> video;
    std::optional<std::int64_t> audio;
    std::optional<std::int64_t> videoPresentation;
    std::optional<std::int64_t> videoTail;
    std::optional<std::int64_t> audioTail;
    std::optional<std::int64_t> videoTailPresentation;
};

// Reads ahead from the tag at `from` (0: the first tag) of `path`, input number `index` of the
// call.
InputStart probeStart(const std::filesystem::path& path, std::size_t index, std::uint64_t from = 0,
                      const Ongoing& ongoing = {});

// The offset that puts `start` after everything in `before`.
std::int64_t placementOffset(const OutputState& before, const InputStart& start);

} // namespace tl::flv
