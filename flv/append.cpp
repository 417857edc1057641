#include "flv/append.h"

#include "flv/append_undo.h"
#include "flv/committed.h"
#include "flv/configuration.h"
#include "flv/error.h"
#include "flv/file_lock.h"
#include "flv/file_os.h"
#include "flv/input_file.h"
#include "flv/input_stamp.h"
#include "flv/joiner.h"
#include "flv/metadata.h"
#include "flv/output_file.h"
#include "flv/splicer.h"
#include "flv/writer.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <new>
#include <numeric>

namespace tl::flv {

namespace {

// End-of-sequence markers are a few bytes; a longer tail means a file we did not write.
constexpr std::uint64_t kMaxTail = 4096;
constexpr std::uint64_t kMetadataBodyPosition =
    FileHeader::kSizeWithFirstTagSize + TagHeader::kSize;
constexpr std::uint64_t kHeadPosition = UndoRecord::kHeadPosition;
// The target is the first input of the join that rewrites it, and its diagnostics count it so
// whichever way the append goes.
constexpr std::size_t kTargetInput = 0;
constexpr std::size_t kFirstInput = 1;

// A target as we left it last time, ready to grow in place.
struct Resumed {
    OutputState state;
    Bytes head; // from the header flags to the end of the onMetaData body now in the file
    Bytes tail; // the end markers that the new tags replace
    std::uint64_t size = 0;

    std::size_t metadataSize() const {
        return head.size() - (kMetadataBodyPosition - kHeadPosition);
    }
};

// The body of the tag of `type` at `position`.
bool readTagBody(InputFile& file, TagType type, std::uint64_t position, Bytes& out) {
    if (position + TagHeader::kSize > file.size())
        return false;
    const TagHeader header = TagHeader::parse(std::span<const std::uint8_t, TagHeader::kSize>(
        file.view(position, TagHeader::kSize), TagHeader::kSize));
    if (!header.is(type) || position + header.totalSize() > file.size())
        return false;
    readBody(file, Tag{header, position}, out);
    return true;
}

// The configuration of each track, from the sequence header that the state says set it.
bool readConfigurations(InputFile& file, Stream kind, StreamState& stream) {
    const TagType type = kind == Stream::Video ? TagType::Video : TagType::Audio;
    Bytes body;
    for (auto& [id, track] : stream.tracks) {
        if (track.configurationPosition == 0)
            continue; // none yet
        if (!readTagBody(file, type, track.configurationPosition, body))
            return false;
        for (auto& [set, configuration] : configurationsOf(type, body))
            if (set == id && configuration && configuration->codec() == track.codec)
                track.configuration = std::move(configuration);
        if (!track.configuration)
            return false;
    }
    return true;
}

// Picks up the state we stored in the target; empty when the target has to be rewritten first.
std::optional<Resumed> resume(const std::filesystem::path& target) {
    InputFile file(target, kScanWindow, kTargetInput);
    Bytes metadata;
    auto state = ownState(file, metadata);
    if (!state || state->position != file.size() || state->tailPosition > state->position ||
        state->position - state->tailPosition > kMaxTail)
        return std::nullopt;
    Resumed r;
    r.state = std::move(*state);
    r.size = file.size();
    const std::uint8_t* head = file.view(kHeadPosition, kMetadataBodyPosition - kHeadPosition);
    r.head.assign(head, head + (kMetadataBodyPosition - kHeadPosition));
    r.head.insert(r.head.end(), metadata.begin(), metadata.end());
    for (const Stream kind : {Stream::Video, Stream::Audio}) {
        if (!readConfigurations(file, kind, r.state.stream(kind)))
            return std::nullopt;
        for (auto& [id, track] : r.state.stream(kind).tracks) {
            track.codecSource = target;
            track.codecSourceInput = kTargetInput;
        }
    }

    // The end markers at the tail are overwritten by the new tags: take them out of the counts.
    const auto tailLength = static_cast<std::size_t>(r.size - r.state.tailPosition);
    const std::uint8_t* tail = file.view(r.state.tailPosition, tailLength);
    r.tail.assign(tail, tail + tailLength);
    for (std::size_t pos = 0; pos < r.tail.size();) {
        if (r.tail.size() - pos < TagHeader::kSize)
            return std::nullopt;
        const TagHeader header = TagHeader::parse(
            std::span<const std::uint8_t, TagHeader::kSize>(&r.tail[pos], TagHeader::kSize));
        std::uint64_t& counted =
            header.is(TagType::Video) ? r.state.videoBytes : r.state.audioBytes;
        const std::uint64_t size = TagHeader::kSize + header.dataSize;
        pos += header.totalSize();
        if (!(header.is(TagType::Video) || header.is(TagType::Audio)) || counted < size ||
            pos > r.tail.size())
            return std::nullopt;
        counted -= size;
    }
    r.state.position = r.state.tailPosition;
    return r;
}

// A run that died while appending left its saved bytes at the end of the target, or (when it
// died before those were complete) only bytes past the size onMetaData states. Either way the
// target goes back to what it was before that run.
void undoInterruptedAppend(const std::filesystem::path& target, const WarningSink& warn) {
    std::optional<UndoRecord> record;
    std::optional<std::uint64_t> committedEnd;
    {
        InputFile file(target, kScanWindow, kTargetInput);
        record = UndoRecord::find(file);
        if (!record)
            committedEnd = interruptedAppendEnd(file);
    }
    if (!record && !committedEnd)
        return;
    OutputFile file(target, OutputFile::Mode::Update);
    if (record)
        record->restore(file);
    else
        file.truncate(*committedEnd);
    file.close();
    warn({.code = Code::InterruptedAppendUndone, .output = true, .path = target});
}

// A target we may not write is left alone, whether it would grow in place or be rewritten: a
// rewrite would replace it all the same where its folder lets us, and keep its mode.
void refuseReadOnly(const std::filesystem::path& target) {
    errno = 0;
    const detail::NativeFile file(os::openFile(target, true, false));
    if (!file && os::writeDenied()) {
        std::string reason = os::systemReason();
        throw Error(
            {.code = Code::ReadOnly, .output = true, .path = target, .reason = std::move(reason)});
    }
}

// An input is read under a shared lock, so that no append changes it meanwhile (see FileLock);
// `done`: the share of the work done, which progress reports while it waits.
std::optional<FileLock> lockToRead(const std::filesystem::path& input, std::size_t index,
                                   const AppendOptions& options, double done) {
    return FileLock::forReading(input, index, options.lockWait,
                                [&options, done] { options.progress(done); });
}

// The inputs' sizes, by which progress is counted.
std::vector<std::uint64_t> sizesOf(const std::vector<std::filesystem::path>& inputs) {
    std::vector<std::uint64_t> sizes;
    for (std::size_t i = 0; i < inputs.size(); ++i)
        sizes.push_back(stampOf(inputs[i], kFirstInput + i).size);
    return sizes;
}

void appendInPlace(const std::filesystem::path& target,
                   const std::vector<std::filesystem::path>& inputs, const Resumed& r,
                   const Bytes& metadata, std::uint64_t expectedEnd, const AppendOptions& options) {
    const UndoRecord undo{r.size, r.state.tailPosition, r.head, r.tail};
    Bytes head = r.head;
    // Opening changes nothing yet, so a target we may not write needs no putting back.
    OutputFile file(target, OutputFile::Mode::Update);
    try {
        // Past every byte this call writes, so nothing it saves is overwritten.
        file.seek(std::max(r.size, expectedEnd));
        file.write(undo.encode());
        file.seek(r.state.tailPosition); // the record is in the file before the tail is touched
        options.checkpoint("saved");

        TagWriter writer(file, target);
        CopyingSink sink(writer);
        const std::vector<std::uint64_t> sizes = sizesOf(inputs);
        const double total = static_cast<double>(std::max<std::uint64_t>(
            std::accumulate(sizes.begin(), sizes.end(), std::uint64_t{0}), 1));
        std::uint64_t done = 0;
        SpliceOptions copy{
            options.force, [](const Diagnostic&) {},
            [&](std::uint64_t pos) { options.progress(static_cast<double>(done + pos) / total); }};
        OutputState state = r.state;
        Splicer splicer(state, copy);
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            const auto reading =
                lockToRead(inputs[i], kFirstInput + i, options, static_cast<double>(done) / total);
            splicer.add(inputs[i], kFirstInput + i, i + 1 == inputs.size(), &sink);
            file.flush(); // every byte of it read before the lock goes
            done += sizes[i];
        }
        if (state.position != expectedEnd || writer.position() != expectedEnd)
            throw Error({.code = Code::InputChanged, .output = true, .path = target});
        options.progress(1.0);
        file.seek(kHeadPosition); // the new tags are in the file before onMetaData names them
        options.checkpoint("written");

        // The commit: the header flags and onMetaData in one write, the first byte of which is
        // the flags and the rest the metadata tag (whose header stays as it is).
        FileHeader header;
        header.hasVideo = state.video.present();
        header.hasAudio = state.audio.present();
        head[0] = header.flags();
        std::copy(metadata.begin(), metadata.end(),
                  head.begin() +
                      static_cast<std::ptrdiff_t>(kMetadataBodyPosition - kHeadPosition));
        file.write(head);
        file.flush();
        options.checkpoint("committed");
        // The record goes, and with it the way back. Through the file opened, as everything
        // here: another program may have moved it away and put another file in its place.
        file.truncate(expectedEnd);
        file.close();
    } catch (...) {
        // Not only our own errors: running out of memory halfway must put the target back too.
        try {
            undo.restore(file);
        } catch (const Error& failed) {
            // Its diagnostic names the target, as everything of the restore does.
            Diagnostic diagnostic = failed.diagnostic();
            diagnostic.undoPending = true;
            throw Error(std::move(diagnostic));
        } catch (const std::exception& failed) {
            throw Error({.code = Code::Unexpected,
                         .output = true,
                         .path = target,
                         .reason = failed.what(),
                         .undoPending = true});
        }
        throw;
    }
}

AppendResult appendLocked(const std::filesystem::path& target,
                          const std::vector<std::filesystem::path>& inputs,
                          const AppendOptions& options) {
    if (inputs.empty())
        throw Error({.code = Code::NoInputs, .output = true, .path = target});
    refuseSpecialFile(target);
    refuseOverwritingAnInput(inputs, target, kFirstInput);
    FileLock lock(target, options.lockWait, [&options] { options.progress(0.0); });
    options.checkpoint("locked");
    refuseReadOnly(target);
    undoInterruptedAppend(target, options.warn);

    auto resumed = resume(target);
    if (resumed) {
        OutputState plan = resumed->state;
        SpliceOptions scan{options.force, options.warn};
        Splicer planner(plan, scan);
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            const auto reading = lockToRead(inputs[i], kFirstInput + i, options, 0.0);
            planner.add(inputs[i], kFirstInput + i, i + 1 == inputs.size(), nullptr);
        }
        // A new configuration of a track needs its header before every keyframe, the target's
        // too: only a rewrite puts them there.
        auto metadata = plan.headersMissing
                            ? std::nullopt
                            : metadataBodyOfSize(plan, plan.position, resumed->metadataSize());
        if (metadata) {
            appendInPlace(target, inputs, *resumed, *metadata, plan.position, options);
            return AppendResult::InPlace;
        }
    }
    // No room (or none reserved yet), or headers to add: rewrite all into a fresh file with room
    // to grow. A new file cannot be every name of a file with several hard links.
    std::error_code ec;
    if (const auto links = std::filesystem::hard_link_count(target, ec); !ec && links > 1)
        throw Error({.code = Code::HardLinks, .output = true, .path = target, .count = links});
    // The plan of join() runs again and repeats the warnings of the scan above: when that scan
    // ran, it has reported them already. Only what the new onMetaData cannot hold is new.
    JoinOptions rewrite;
    rewrite.force = options.force;
    rewrite.warn = options.warn;
    if (resumed)
        rewrite.warn = [&options](const Diagnostic& warning) {
            if (warning.code == Code::MetadataKeysDropped)
                options.warn(warning);
        };
    rewrite.progress = options.progress;
    rewrite.partFile = options.partFile;
    rewrite.reservedRoom = options.minimumRoom;
    std::vector<std::filesystem::path> all{target};
    all.insert(all.end(), inputs.begin(), inputs.end());
    detail::writeJoined(all, target, rewrite, {.lock = &lock, .isFirstInput = true});
    return AppendResult::Rewritten;
}

} // namespace

AppendResult append(const std::filesystem::path& target,
                    const std::vector<std::filesystem::path>& inputs,
                    const AppendOptions& options) {
    try {
        return appendLocked(target, inputs, options);
    } catch (const std::bad_alloc&) {
        // An input's running out of memory names the input; this names the target.
        throw Error({.code = Code::OutOfMemory, .output = true, .path = target});
    }
}

} // namespace tl::flv
