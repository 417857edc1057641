#pragma once

#include "flv/audio.h"
#include "flv/diagnostic.h"
#include "flv/output_state.h"
#include "flv/placement.h"
#include "flv/reader.h"
#include "flv/video.h"
#include "flv/writer.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

namespace tl::flv {

// Receives every tag that goes into the output, with its output header. Planning passes none.
class TagSink {
public:
    virtual ~TagSink() = default;
    virtual void put(TagReader& reader, const Tag& tag, const TagHeader& out) = 0;
    // A tag of our own making, such as a repeated sequence header.
    virtual void put(const TagHeader& out, std::span<const std::uint8_t> body) = 0;
};

// Copies each tag's body from its input to the output as it goes.
class CopyingSink final : public TagSink {
public:
    explicit CopyingSink(TagWriter& writer) : writer_(writer) {}
    void put(TagReader& reader, const Tag& tag, const TagHeader& out) override;
    void put(const TagHeader& out, std::span<const std::uint8_t> body) override;

private:
    TagWriter& writer_;
};

struct SpliceOptions {
    bool force = false; // join inputs whose codecs differ
    WarningSink warn = [](const Diagnostic&) {};
    // Called as an input is read, with the position reached in it.
    std::function<void(std::uint64_t)> progress = [](std::uint64_t) {};
};

// Adds inputs, one after the other, to an output described by an OutputState. It decides what
// happens to each tag: where its timestamp goes, whether a sequence header or end marker is
// needed, and refuses codecs that do not match. The same decisions come out for the same
// inputs every time, so a planning pass predicts the writing pass byte for byte.
class Splicer {
public:
    Splicer(OutputState& state, SpliceOptions options);

    // `index`: the input's place in the call's list of inputs, which its diagnostics give.
    // `last`: this input ends the output, so its end-of-sequence markers are kept.
    void add(const std::filesystem::path& input, std::size_t index, bool last, TagSink* sink);

private:
    struct Input;
    void addInput(const std::filesystem::path& input, std::size_t index, bool last, TagSink* sink);
    void addTag(Input& in, const Tag& tag, TagSink* sink);
    void addScriptTag(Input& in, const Tag& tag, TagSink* sink);
    void takeMetadata(Input& in, const Tag& tag);
    // Fill in the facts of the output's streams that these tags are the first to tell.
    void learnFromConfiguration(Stream kind, const Configuration& configuration);
    void learnFromFrame(Input& in, std::span<const std::uint8_t> prefix, const VideoTag& video,
                        const AudioTag& audio, std::int64_t time);
    // From the first input with two video frames.
    void learnFrameRate(const Input& in);
    // False when every track the header configures has that configuration in force already,
    // and the tag is not needed.
    bool takeSequenceHeader(Input& in, const Tag& tag, Stream kind);
    void countFrame(Input& in, std::span<const std::uint8_t> prefix, bool isVideo,
                    const VideoTag& video, const AudioTag& audio, std::int64_t time, TagSink* sink);
    void joinHeaderRun(Stream kind, std::uint8_t track);
    // Where the keyframe index sends a player for a keyframe at `time` that is about to be
    // written: at the sequence headers it needs, written first if they are not right before it.
    std::uint64_t seekPoint(std::int64_t time, TagSink* sink);
    void put(Input& in, const Tag& tag, std::int64_t time, TagSink* sink, PacketRole role);
    // Settles the codec of each track the tag names from the input's first tag of it, and
    // compares it with the output's; false for a later tag that contradicts it, which is
    // dropped.
    bool checkCodecs(Input& in, const Tag& tag, std::span<const std::uint8_t> prefix,
                     const VideoTag& video, const AudioTag& audio, Stream kind);
    bool checkCodec(Input& in, const Tag& tag, const TrackPart& part, Stream kind);
    // A frame of `tag`'s stream went back in time: what follows is placed as at a join.
    void startSegment(Input& in, const Tag& tag, bool isVideo);

    OutputState& state_;
    SpliceOptions options_;
};

} // namespace tl::flv
