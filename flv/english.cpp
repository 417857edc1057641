/*
 * Turns a Diagnostic into the one English sentence the command line prints. sentence() chooses the
 * wording from the code and, within some codes, from `output`, from whether `path` is empty, and
 * from flags such as `nothingWritten`. Small helpers word file kinds, streams, codec differences
 * and key lists. english() then adds hints that depend on the code and on `undoPending`, and
 * quoted() gives every file name the same single-quoted UTF-8 form.
 */
#include "flv/english.h"

namespace tl::flv {

namespace {

// Each FileKind becomes an article and a noun so that it reads after "not a regular file but". A
// value outside the enum falls through the switch to the generic wording.
std::string kindText(FileKind kind) {
    switch (kind) {
    case FileKind::Folder:
        return "a folder";
    case FileKind::NamedPipe:
        return "a named pipe";
    case FileKind::CharacterDevice:
        return "a character device";
    case FileKind::BlockDevice:
        return "a block device";
    case FileKind::Socket:
        return "a socket";
    case FileKind::Special:
        return "a special file";
    case FileKind::SizeUnknown:
        return "a system file whose size is not known";
    }
    return "a special file";
}

const char* streamText(Stream stream) {
    return stream == Stream::Video ? "video" : "audio";
}

// "the video codec differs (H.264 (avc1) in 'a.flv', On2 VP6 in 'b.flv')"
std::string differs(const CodecDifference& difference, const std::filesystem::path& path) {
    // The earlier codec is named with the input that brought it, and the later one with `path`,
    // the file now being read.
    return std::string("the ") + streamText(difference.stream) + " codec differs (" +
           codecName(difference.stream, difference.before) + " in " +
           quoted(difference.beforePath) + ", " + codecName(difference.stream, difference.now) +
           " in " + quoted(path) + ")";
}

// "the key 'a'", "the keys 'a', 'b' and 'c'", or the first few and how many others.
std::string keyList(const std::vector<std::string>& keys) {
    // Worked example with 10 keys: that is more than kShown, so 7 are listed. None of them is the
    // last key, so they are separated by commas only, and " and 3 others" follows. With exactly 8
    // keys, all are listed and the last comes after " and ".
    constexpr std::size_t kShown = 8;
    // Only exactly one key takes the singular. An empty list yields "the keys " with no names
    // after it.
    std::string text = keys.size() == 1 ? "the key " : "the keys ";
    const std::size_t shown = keys.size() > kShown ? kShown - 1 : keys.size();
    for (std::size_t i = 0; i < shown; ++i)
        text += std::string(i == 0                 ? ""
                            : i + 1 == keys.size() ? " and "
                                                   : ", ") +
                "'" + keys[i] + "'";
    if (shown < keys.size())
        text += " and " + std::to_string(keys.size() - shown) + " others";
    return text;
}

std::string sentence(const Diagnostic& d) {
    const std::string file = quoted(d.path);
    switch (d.code) {
    case Code::NotFound:
        return "cannot open " + file + ": the file does not exist";
    case Code::NotRegularFile:
        // For the output, the message says the file cannot be written and advises choosing a file.
        // For an input, it says the file cannot be opened.
        if (d.output)
            return "cannot write " + file + ": not a regular file but " + kindText(d.kind) +
                   "; choose a file";
        return "cannot open " + file + ": not a regular file but " + kindText(d.kind);
    case Code::CannotOpen:
        return "cannot open " + file + ": " + d.reason;
    case Code::CannotRead:
        return "cannot read " + file + ": " + d.reason;
    case Code::InputChanged: {
        // The suffix is shared by all three forms. With `output`, the append's target is named;
        // with no path, the whole join is blamed; otherwise, the single input that changed is
        // named.
        const std::string nothingWritten = d.nothingWritten ? "; nothing was written" : "";
        if (d.output)
            return "the inputs changed while they were being appended to " + file + nothingWritten;
        if (d.path.empty())
            return "the inputs changed while they were being joined" + nothingWritten;
        return file + " changed while it was read" + nothingWritten;
    }
    case Code::CannotWrite:
        return "cannot write " + file + ": " + d.reason;
    case Code::CannotCreate:
        return "cannot write " + file + ": cannot create a file in its folder (" + d.reason + ")";
    case Code::PartFileTaken:
        return "cannot write " + file + ": its part file was taken away";
    case Code::OutputInUse:
        return "cannot write " + file + ": " + d.reason + " (another program may hold it open)";
    case Code::CannotLock:
        return "cannot lock " + file + ": " + d.reason;
    case Code::LockTimeout:
        // The output may be held by runs that read or write it, so only there is it called in use.
        // An input times out only while another run is writing it.
        if (d.output)
            return "cannot lock " + file +
                   ": another run is still using it; try again when it has finished";
        return "cannot read " + file +
               ": another run is still writing it; try again when it has finished";
    case Code::CannotRestore:
        return "cannot restore " + file + ": " + d.reason;
    case Code::TagTooLarge:
        return "cannot write " + file + ": a tag of " + std::to_string(d.count) +
               " bytes is larger than FLV allows (16 MiB)";
    case Code::MetadataTooLarge:
        return "cannot write " + file + ": its keyframe index (" + std::to_string(d.count) +
               " keyframes) does not fit in one onMetaData tag, which FLV limits to 16 MiB; join "
               "fewer inputs at a time";
    case Code::Empty:
        return file + " is empty";
    case Code::NotFlv:
        return file + " is not an FLV file";
    case Code::CodecDiffers: {
        std::string text;
        // Several streams can differ at once. For example, video and audio give "the video codec
        // differs (...), and the audio codec differs (...)", each part built by differs().
        for (const CodecDifference& difference : d.codecs)
            text += (text.empty() ? "" : ", and ") + differs(difference, d.path);
        // The first file named is the one the earlier codec came from, taken from the first
        // difference. With no differences, the sentence names `path` twice.
        const std::filesystem::path first = d.codecs.empty() ? d.path : d.codecs[0].beforePath;
        return "cannot join " + quoted(first) + " and " + file + ": " + text;
    }
    case Code::TooLong:
        return "the joined file would run longer than FLV timestamps reach (24 days); " + file +
               " does not fit";
    case Code::NoInputs:
        // An append's target with no inputs, a --inputs-from list that names none, and a call with
        // neither are told apart by `output` and by whether `path` is empty.
        if (d.output)
            return "nothing to append to " + file + ": no input files";
        if (!d.path.empty())
            return "nothing to join: " + file + " names no input files";
        return "nothing to join: no input files";
    case Code::NothingToJoin:
        return "nothing to join: none of the inputs holds an audio or video frame";
    case Code::OutputIsInput:
        return "the output " + file + " is one of the inputs; choose another";
    case Code::HardLinks:
        return "cannot append to " + file + ": it has " + std::to_string(d.count) +
               " hard links, which rewriting it would separate; append to a copy of it";
    case Code::ReadOnly:
        return "cannot append to " + file + ": it is read-only (" + d.reason + ")";
    case Code::Interrupted:
        return "interrupted; nothing was written or changed";
    case Code::OutOfMemory:
        return std::string("not enough memory to ") + (d.output ? "write " : "read ") + file;
    case Code::Unexpected:
        return d.reason;
    case Code::CutOffTail:
        return file + ": the last " + std::to_string(d.count) +
               " bytes are not a complete tag (the file is cut off or damaged); dropped";
    case Code::DamagedBytes:
        // A missing offset prints as 0, here and in the other warnings that cite one.
        return file + ": " + std::to_string(d.count) + " damaged bytes at offset " +
               std::to_string(d.offset.value_or(0)) + " skipped";
    case Code::TagSizesRewritten:
        return file + ": PreviousTagSize fields do not match their tags; they are rewritten";
    case Code::NoTags:
        return file + " holds no tags; nothing of it is joined";
    case Code::NoFrames:
        return file + " holds no audio or video frame; it adds no picture and no sound";
    case Code::TimestampsRestart:
        return file + ": timestamps restart at offset " + std::to_string(d.offset.value_or(0)) +
               "; what follows is placed after what came before, as at a join";
    case Code::TimestampsBack:
        return file + ": timestamps go back at offset " + std::to_string(d.offset.value_or(0)) +
               "; the tags are kept in file order with timestamps held level";
    case Code::StrayCodecTag: {
        // Only the first difference is worded. With none, a default difference, video with
        // kNoCodec on both sides, is described.
        const CodecDifference difference = d.codecs.empty() ? CodecDifference{} : d.codecs[0];
        return file + ": the " + streamText(difference.stream) + " tag at offset " +
               std::to_string(d.offset.value_or(0)) + " names " +
               codecName(difference.stream, difference.now) + " among " +
               codecName(difference.stream, difference.before) +
               " (damaged?); such tags are dropped";
    }
    case Code::ConfigChanged:
        return file + ": the " + streamText(d.stream) +
               " configuration differs from the one before (a new " +
               (d.stream == Stream::Video ? "resolution" : "audio format") +
               "?); every keyframe gets the sequence header of its own configuration, so players "
               "can seek";
    case Code::MetadataUnreadable:
        return file + ": its onMetaData cannot be read; its keys are not kept";
    case Code::MetadataKeysDropped: {
        // The verb and pronoun agree with the key count: one key takes "does" and "it is", and any
        // other count takes the plural.
        const bool one = d.keys.size() == 1;
        return file + ": " + keyList(d.keys) + " of its onMetaData " + (one ? "does" : "do") +
               " not fit beside the joined file's own in one tag, which FLV limits to 16 MiB; " +
               (one ? "it is" : "they are") + " dropped";
    }
    case Code::CodecDiffersForced:
        // Only the first difference is reported, even when several streams differ. With none, the
        // sentence begins with the semicolon.
        return (d.codecs.empty() ? std::string() : differs(d.codecs[0], d.path)) +
               "; joined anyway because of --force";
    case Code::InterruptedAppendSkipped:
        return file + " holds an interrupted append past byte " +
               std::to_string(d.offset.value_or(0)) + "; it is read as it was before";
    case Code::InterruptedAppendUndone:
        return file + ": an interrupted append was undone";
    case Code::StalePartRemoved:
        return "removed " + file + ", left behind by a run that was killed";
    }
    // Reached only for a code outside the enum, which falls back to whatever `reason` holds.
    return d.reason;
}

} // namespace

// Hints follow the sentence in a fixed order: the --force hint first, then the undo hint. For
// example, a CodecDiffers diagnostic with undoPending ends "...; use --force to join them anyway;
// the next append to 'x.flv' puts it back". The undo hint names `path`.
std::string english(const Diagnostic& diagnostic) {
    std::string text = sentence(diagnostic);
    if (overriddenByForce(diagnostic.code))
        text += "; use --force to join them anyway";
    if (diagnostic.undoPending)
        text += "; the next append to " + quoted(diagnostic.path) + " puts it back";
    return text;
}

std::string quoted(const std::filesystem::path& path) {
    // The path's UTF-8 form is copied element by element into a std::string, each char8_t becoming
    // a char, so no narrow code page is involved.
    const std::u8string name = path.u8string();
    std::string text(1, '\'');
    text.append(name.begin(), name.end());
    text += '\'';
    return text;
}

} // namespace tl::flv
