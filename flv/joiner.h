#pragma once

#include "flv/diagnostic.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace tl::flv {

struct JoinOptions {
    bool force = false; // join inputs whose codecs differ
    // Room kept free in onMetaData so the output can later grow in place; none by default.
    // The room is at least this many bytes and at least the size of the keyframe index, so the
    // index can double before the file has to be rewritten again.
    std::optional<std::uint32_t> reservedRoom;
    WarningSink warn = [](const Diagnostic&) {};
    // The share of the work done, from 0 to 1. It is also called now and then while the join
    // waits for another run, so that it may throw to give up.
    std::function<void(double)> progress = [](double) {};
    // How long to wait for another run that writes the output, an append say.
    std::chrono::milliseconds lockWait{30000};
    // The memory the planning pass may spend on its record of what to write (the tags' new
    // headers and the ranges they lie in: about 30 bytes a tag, so some gigabytes of a typical
    // recording). When the record would need more, the tag headers are read a second time
    // instead.
    std::size_t recordLimit = std::size_t{16} << 20;
};

// Joins `inputs`, in order, into `output`. The tag headers are read once, to plan the layout;
// then the bodies are copied. The output appears complete or not at all; on any failure Error
// is thrown and nothing is left behind. Diagnostics give an input's place in `inputs`.
void join(const std::vector<std::filesystem::path>& inputs, const std::filesystem::path& output,
          const JoinOptions& options);

class FileLock;

namespace detail {
// join() without the check that the output is not an input: for rewriting a file from itself
// through a pending file, which leaves the original untouched until the rename. `outputLock`:
// the caller's lock on the output, if any, which the rename may have to take over.
void writeJoined(const std::vector<std::filesystem::path>& inputs,
                 const std::filesystem::path& output, const JoinOptions& options,
                 FileLock* outputLock = nullptr);
} // namespace detail

// Throws Error when `output` is the same file as one of `inputs`, the first of which is input
// number `firstIndex` of the call.
void refuseOverwritingAnInput(const std::vector<std::filesystem::path>& inputs,
                              const std::filesystem::path& output, std::size_t firstIndex);

} // namespace tl::flv
