#pragma once

#include "flv/diagnostic.h"
#include "flv/file_lock.h"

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
    // Told the part file's path as soon as the file exists (see PendingFile), for a caller that
    // may be ended before the join can remove it.
    PartFileSink partFile = [](const std::filesystem::path&) {};
    // How long to wait for another run that writes the output, an append say.
    std::chrono::milliseconds lockWait = kLockWait;
    // The memory the planning pass may spend on its record of what to write (the tags' new
    // headers and the ranges they lie in: about 30 bytes a tag, so some gigabytes of a typical
    // recording). When the record would need more, the tag headers are read a second time
    // instead.
    std::size_t recordLimit = std::size_t{16} << 20;
};

// Joins `inputs`, in order, into `output`. The tag headers are read once, to plan the layout;
// then the bodies are copied. The output appears complete or not at all; on any failure Error
// is thrown and nothing is left behind. Diagnostics give an input's place in `inputs`.
//
// Each input is read under a shared lock (see FileLock), once to plan and once to copy, so an
// append that grows it waits, and is waited for; an input that changed between the two fails
// the join. An existing output is locked as an append locks its target.
void join(const std::vector<std::filesystem::path>& inputs, const std::filesystem::path& output,
          const JoinOptions& options);

namespace detail {
// What the caller holds of the output: its lock, which the rename may have to take over; and
// whether the output is the first input too (an append that rewrites its target), which is then
// read under that lock rather than a lock of its own.
struct HeldOutput {
    FileLock* lock = nullptr;
    bool isFirstInput = false;
};

// join() without the check that the output is not an input: for rewriting a file from itself
// through a pending file, which leaves the original untouched until the rename.
void writeJoined(const std::vector<std::filesystem::path>& inputs,
                 const std::filesystem::path& output, const JoinOptions& options,
                 const HeldOutput& held = {});
} // namespace detail

// Throws Error when `output` is the same file as one of `inputs`, the first of which is input
// number `firstIndex` of the call.
void refuseOverwritingAnInput(const std::vector<std::filesystem::path>& inputs,
                              const std::filesystem::path& output, std::size_t firstIndex);

} // namespace tl::flv
