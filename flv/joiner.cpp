#include "flv/joiner.h"

#include "fileid/same_file.h"
#include "flv/copy_record.h"
#include "flv/error.h"
#include "flv/file_lock.h"
#include "flv/input_file.h"
#include "flv/input_stamp.h"
#include "flv/metadata.h"
#include "flv/output_file.h"
#include "flv/pending_file.h"
#include "flv/splicer.h"
#include "flv/writer.h"

#include <limits>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

namespace tl::flv {

namespace {

void shiftPositions(OutputState& state, std::uint64_t by) {
    state.position += by;
    state.tailPosition += by;
    for (const Stream kind : {Stream::Video, Stream::Audio})
        for (auto& [id, track] : state.stream(kind).tracks)
            if (track.configuration)
                track.configurationPosition += by;
    for (Keyframe& k : state.keyframes)
        k.position += by;
}

// The bytes the keyframe index takes in onMetaData: two AMF numbers per keyframe.
std::uint32_t indexBytes(const OutputState& state) {
    constexpr std::size_t kAmfNumber = 9;
    return static_cast<std::uint32_t>(std::min<std::size_t>(
        state.keyframes.size() * 2 * kAmfNumber, std::numeric_limits<std::uint32_t>::max()));
}

std::uint64_t metadataTagSize(std::size_t body) {
    return TagHeader::kSize + body + TagHeader::kTrailerSize;
}

// An input cut, grown or rewritten after the plan saw it would not be copied as planned.
void checkUnchanged(const std::filesystem::path& input, std::size_t index,
                    const InputStamp& planned) {
    if (stampOf(input, index) != planned)
        throw Error(
            {.code = Code::InputChanged, .input = index, .path = input, .nothingWritten = true});
}

// An existing output is locked as an append locks its target: renaming ours over a file that
// another run is still growing would leave that run writing into the one it has open, and
// truncating or growing whatever now has its name. An output that does not exist, or one we
// cannot open to lock, is written as before.
std::optional<FileLock> lockOutput(const std::filesystem::path& output,
                                   const JoinOptions& options) {
    std::error_code ec;
    if (!std::filesystem::exists(output, ec))
        return std::nullopt;
    try {
        return FileLock(output, options.lockWait, [&options] { options.progress(0.0); });
    } catch (const Error& failed) {
        const Code code = failed.diagnostic().code;
        if (code == Code::NotFound || code == Code::CannotLock)
            return std::nullopt;
        throw;
    }
}

// The output did not come out as planned: some input changed in a way no check above saw.
[[noreturn]] void failChangedInputs() {
    throw Error({.code = Code::InputChanged, .nothingWritten = true});
}

// Every decision, and so every position the metadata has to name, taken before writing. What to
// write is recorded as it is planned, so that writing need not read the tags again.
struct Plan {
    Plan(const OutputState& from, std::size_t recordLimit)
        : start(from), state(from), record(recordLimit) {}

    OutputState start; // what the writing pass starts from as well
    OutputState state;
    CopyRecord record;
    std::vector<InputStamp> inputs; // as planned
    std::uint64_t totalInput = 0;
};

// `lockToRead(i)` holds input `i` still while it is read.
template <typename LockToRead>
void planJoin(const std::vector<std::filesystem::path>& inputs, const std::filesystem::path& output,
              const JoinOptions& options, const WarningSink& warn, const LockToRead& lockToRead,
              Plan& plan) {
    Splicer planner(plan.state, {options.force, warn});
    TagWriter recorder(plan.record, output);
    CopyingSink recording(recorder);
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const auto lock = lockToRead(i);
        plan.record.beginInput(i);
        planner.add(inputs[i], i, i + 1 == inputs.size(), &recording);
        plan.inputs.push_back(stampOf(inputs[i], i));
        plan.totalInput += plan.inputs.back().size;
    }
    plan.record.finish();
}

} // namespace

void refuseOverwritingAnInput(const std::vector<std::filesystem::path>& inputs,
                              const std::filesystem::path& output, std::size_t firstIndex) {
    std::error_code ec;
    if (!std::filesystem::exists(output, ec))
        return;
    for (std::size_t i = 0; i < inputs.size(); ++i)
        if (fileid::sameFile(inputs[i], output))
            throw Error({.code = Code::OutputIsInput,
                         .input = firstIndex + i,
                         .output = true,
                         .path = output});
}

void join(const std::vector<std::filesystem::path>& inputs, const std::filesystem::path& output,
          const JoinOptions& options) {
    refuseSpecialFile(output); // before the inputs are read, not after
    refuseOverwritingAnInput(inputs, output, 0);
    std::optional<FileLock> lock = lockOutput(output, options);
    try {
        detail::writeJoined(inputs, output, options, {.lock = lock ? &*lock : nullptr});
    } catch (const std::bad_alloc&) {
        throw Error({.code = Code::OutOfMemory, .output = true, .path = output});
    }
}

void detail::writeJoined(const std::vector<std::filesystem::path>& inputs,
                         const std::filesystem::path& output, const JoinOptions& options,
                         const HeldOutput& held) {
    if (inputs.empty())
        throw Error({.code = Code::NoInputs});
    std::uint64_t totalInput = 0;
    std::uint64_t done = 0;
    const auto progress = [&](std::uint64_t pos) {
        options.progress(static_cast<double>(done + pos) /
                         static_cast<double>(std::max<std::uint64_t>(totalInput, 1)));
    };
    const auto lockToRead = [&](std::size_t i) -> std::optional<FileLock> {
        if (i == 0 && held.isFirstInput)
            return std::nullopt;
        return FileLock::forReading(inputs[i], i, options.lockWait, [&] { progress(0); });
    };

    std::optional<Plan> planned(std::in_place, OutputState{}, options.recordLimit);
    planJoin(inputs, output, options, options.warn, lockToRead, *planned);
    if (planned->state.headersMissing) {
        // A track got another configuration after keyframes that lack its header, which a
        // player that seeks there needs: planned again, with it before every keyframe. The
        // first plan has given the warnings.
        const WarningSink given = [](const Diagnostic&) {};
        planned.emplace(planned->state.startOver(), options.recordLimit);
        planJoin(inputs, output, options, given, lockToRead, *planned);
    }
    OutputState& plan = planned->state;
    CopyRecord& record = planned->record;
    totalInput = planned->totalInput;
    if (!plan.hasFrames())
        throw Error({.code = Code::NothingToJoin});
    std::optional<std::uint32_t> room = options.reservedRoom;
    if (room)
        room = std::max<std::uint32_t>(*room, indexBytes(plan));
    if (auto dropped = fitMetadata(plan, room, output); !dropped.empty())
        options.warn({.code = Code::MetadataKeysDropped,
                      .input = plan.userMetadataInput,
                      .path = plan.userMetadataSource,
                      .keys = std::move(dropped)});
    const std::size_t plannedSize = metadataSize(plan, room);
    const std::uint64_t dataStart =
        FileHeader::kSizeWithFirstTagSize + metadataTagSize(plannedSize);
    shiftPositions(plan, dataStart);
    const Bytes metadata = metadataBody(plan, plan.position, room);
    if (metadata.size() != plannedSize)
        throw std::logic_error("onMetaData changed size with its values");

    PendingFile pending(output, options.warn, options.partFile);
    TagWriter writer(pending.file(), output);
    FileHeader header;
    header.hasVideo = plan.video.present();
    header.hasAudio = plan.audio.present();
    writer.writeFileHeader(header);
    TagHeader metadataHeader;
    metadataHeader.type = static_cast<std::uint8_t>(TagType::Script);
    writer.writeTag(metadataHeader, metadata);

    // Where the record outgrew its limit, the tags are read again and the same decisions taken.
    OutputState written = planned->start;
    written.position = dataStart;
    Splicer copier(written, {options.force, [](const Diagnostic&) {}, progress});
    CopyingSink sink(writer);
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const auto lock = lockToRead(i);
        checkUnchanged(inputs[i], i, planned->inputs[i]);
        if (record.complete())
            record.replay(i, InputFile(inputs[i], kScanWindow, i), pending.file(), progress);
        else
            copier.add(inputs[i], i, i + 1 == inputs.size(), &sink);
        pending.file().flush(); // every byte of it read before the lock goes
        done += planned->inputs[i].size;
    }
    if (!record.complete() &&
        (written.position != plan.position || written.keyframes.size() != plan.keyframes.size()))
        failChangedInputs();
    if (writer.position() != plan.position)
        failChangedInputs();
    options.progress(1.0); // before the commit: whatever it throws still leaves nothing behind
    pending.commit(held.lock);
}

} // namespace tl::flv
