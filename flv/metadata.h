#pragma once

// The onMetaData tag we write: the first input's keys, the values computed from the output
// itself, a keyframe index, and (for files that are to grow by appending) a private block that
// lets a later run pick up where this one stopped.
//
// Reserved room. A file that is to grow in place carries, as the last key of onMetaData, an
// array of numbers (players neither show nor copy array elements, as they do named fields):
//
//   tessellink: [version, video last time, frame duration, latest presentation time, the same
//                three for audio, script last time, last offset, tail position, track count,
//                then for each track: video (1) or audio (0), its id, codec, the position of the
//                sequence header that set its configuration (-1: none), whether the file holds
//                several configurations of it (1) or one (0); then 0, 0, 0, ...]
//
// Appending rewrites the onMetaData body where it stands, at exactly its old size: every new
// keyframe adds two numbers (18 bytes) to the index, and the zeros at the end give up as many.
// When they run out, the file is rewritten with new room.

#include "flv/output_state.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tl::flv {

// The onMetaData body for an output of `fileSize` bytes. `padding` adds the private block with
// that many bytes of reserved room; without it the block is left out.
Bytes metadataBody(const OutputState& state, std::uint64_t fileSize,
                   std::optional<std::uint32_t> padding);
// The size of that body, which does not depend on the file's size.
std::size_t metadataSize(const OutputState& state, std::optional<std::uint32_t> padding);

// Fits the onMetaData of `state` in one tag, which FLV limits to 16 MiB. What gives way first is
// the reserved room (`padding`, cut as far as needed: a later append then rewrites the file
// instead of growing it in place); then the first input's keys that go on into the output,
// the largest first (of keys of one size, the earliest in the file first), until the rest
// fits. They are dropped from `state` and returned, in that order. The values we write
// ourselves stay: when they alone do not fit (a keyframe index of some 930,000 keyframes),
// Error (MetadataTooLarge) is thrown, naming `output`.
std::vector<std::string> fitMetadata(OutputState& state, std::optional<std::uint32_t>& padding,
                                     const std::filesystem::path& output);

// The same with the private block's padding chosen so the body is exactly `size` bytes; empty
// when even zero padding does not fit.
std::optional<Bytes> metadataBodyOfSize(const OutputState& state, std::uint64_t fileSize,
                                        std::size_t size);

// Rebuilds the state of an output from the onMetaData body we wrote into it. Configurations
// are not in the metadata: only the positions of the sequence headers that set them (read them
// from the file). Empty when the body has no private block, so the file has to be rewritten
// before it can grow in place.
std::optional<OutputState> resumeFromMetadata(std::span<const std::uint8_t> body);

} // namespace tl::flv
