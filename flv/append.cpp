#include "flv/append.h"

#include "flv/file.h"
#include "flv/joiner.h"
#include "flv/metadata.h"
#include "flv/splicer.h"
#include "flv/writer.h"

namespace tl::flv {

namespace {

// End-of-sequence markers are a few bytes; a longer tail means a file we did not write.
constexpr std::uint64_t kMaxTail = 4096;
constexpr std::uint64_t kMetadataBodyPosition =
    FileHeader::kSizeWithFirstTagSize + TagHeader::kSize;

// A target as we left it last time, ready to grow in place.
struct Resumed {
    OutputState state;
    Bytes metadata; // the onMetaData body now in the file
    Bytes tail;     // the end markers that the new tags replace
    std::uint64_t size = 0;
    std::uint8_t flags = 0;
};

// The sequence header tag at `position` (0: none), as a stream of `type` needs it.
bool readSequenceHeader(InputFile& file, TagType type, std::uint64_t position, Bytes& out) {
    if (position == 0)
        return true;
    if (position + TagHeader::kSize > file.size())
        return false;
    const TagHeader header = TagHeader::parse(std::span<const std::uint8_t, TagHeader::kSize>(
        file.view(position, TagHeader::kSize), TagHeader::kSize));
    if (!header.is(type) || position + header.totalSize() > file.size())
        return false;
    readBody(file, Tag{header, position}, out);
    return true;
}

bool readSequenceHeaders(InputFile& file, TagType type, StreamState& stream) {
    if (!readSequenceHeader(file, type, stream.sequenceHeaderPosition, stream.sequenceHeader) ||
        !readSequenceHeader(file, type, stream.firstSequenceHeaderPosition,
                            stream.firstSequenceHeader))
        return false;
    stream.differsFromFirst = stream.sequenceHeader != stream.firstSequenceHeader;
    return true;
}

// Picks up the state we stored in the target; empty when the target has to be rewritten first.
std::optional<Resumed> resume(const std::filesystem::path& target) {
    InputFile file(target, SpliceOptions::kScanWindow);
    TagReader reader(file, [](const std::string&) {});
    Tag first;
    if (reader.fileHeader().dataOffset != FileHeader::kSize || !reader.next(first) ||
        first.position != FileHeader::kSizeWithFirstTagSize || !first.header.is(TagType::Script))
        return std::nullopt;
    Resumed r;
    reader.readBody(first, r.metadata);
    auto state = resumeFromMetadata(r.metadata);
    if (!state || state->position != file.size() || state->tailPosition > state->position ||
        state->position - state->tailPosition > kMaxTail)
        return std::nullopt;
    r.state = std::move(*state);
    r.size = file.size();
    r.flags = reader.fileHeader().flags();
    if (!readSequenceHeaders(file, TagType::Video, r.state.video) ||
        !readSequenceHeaders(file, TagType::Audio, r.state.audio))
        return std::nullopt;
    r.state.video.codecSource = r.state.audio.codecSource = target;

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

// Puts back what an interrupted append changed.
void rollBack(const std::filesystem::path& target, const Resumed& r) {
    truncateFile(target, r.state.tailPosition);
    OutputFile file(target, OutputFile::Mode::Update);
    file.seek(r.state.tailPosition);
    file.write(r.tail);
    file.seek(4);
    file.write(&r.flags, 1);
    file.seek(kMetadataBodyPosition);
    file.write(r.metadata);
    file.close();
}

void appendInPlace(const std::filesystem::path& target, const std::filesystem::path& input,
                   Resumed& r, const Bytes& metadata, std::uint64_t expectedEnd,
                   const AppendOptions& options) {
    // Opening changes nothing yet, so a target we may not write needs no putting back.
    auto file = std::make_unique<OutputFile>(target, OutputFile::Mode::Update);
    try {
        file->seek(r.state.tailPosition);
        TagWriter writer(*file);
        CopyingSink sink(writer);
        const double size =
            static_cast<double>(std::max<std::uint64_t>(std::filesystem::file_size(input), 1));
        SpliceOptions copy{
            options.force, [](const std::string&) {},
            [&](std::uint64_t pos) { options.progress(static_cast<double>(pos) / size); }};
        OutputState state = r.state;
        Splicer(state, copy).add(input, true, &sink);
        if (state.position != expectedEnd || writer.position() != expectedEnd)
            throw Error(quoted(input) + " changed while it was being appended");
        options.progress(1.0);
        FileHeader header;
        header.hasVideo = state.video.present();
        header.hasAudio = state.audio.present();
        const std::uint8_t flags = header.flags();
        file->seek(4);
        file->write(&flags, 1);
        // Last, so until here a reader sees the old metadata over a file that only got longer.
        file->seek(kMetadataBodyPosition);
        file->write(metadata);
        file->close();
    } catch (const std::exception& e) {
        file.reset(); // closed, and what was still buffered dropped, before the cut
        try {
            rollBack(target, r);
        } catch (const Error& failed) {
            throw Error(std::string(e.what()) + "; " + failed.what());
        }
        throw;
    }
}

} // namespace

AppendResult append(const std::filesystem::path& target, const std::filesystem::path& input,
                    const AppendOptions& options) {
    refuseOverwritingAnInput({input}, target);
    auto resumed = resume(target);
    if (resumed) {
        OutputState plan = resumed->state;
        SpliceOptions scan{options.force, options.warn};
        Splicer(plan, scan).add(input, true, nullptr);
        if (auto metadata = metadataBodyOfSize(plan, plan.position, resumed->metadata.size())) {
            appendInPlace(target, input, *resumed, *metadata, plan.position, options);
            return AppendResult::InPlace;
        }
    }
    // No room (or none reserved yet): rewrite both into a fresh file with room to grow. The
    // plan of join() runs again and repeats its warnings, so only the rewrite reports them.
    JoinOptions rewrite;
    rewrite.force = options.force;
    rewrite.warn = resumed ? [](const std::string&) {} : options.warn;
    rewrite.progress = options.progress;
    rewrite.reservedRoom = options.minimumRoom;
    detail::writeJoined({target, input}, target, rewrite);
    return AppendResult::Rewritten;
}

} // namespace tl::flv
