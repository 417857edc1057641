/*
 * Gives each diagnostic code its stable protocol name, says which refusal --force lifts, maps a
 * filesystem file type to the kind reported for a file that is not regular, and picks a stream's
 * codec name. The functions share no state and may be called in any order.
 */
#include "flv/diagnostic.h"

namespace tl::flv {

// Each enumerator has its own case and there is no default, so a compiler's unhandled-enum warning
// can flag a code added to the enum without a name here. Other programs match these names, so
// changing one breaks them.
std::string_view codeName(Code code) {
    switch (code) {
    case Code::NotFound:
        return "not-found";
    case Code::NotRegularFile:
        return "not-regular-file";
    case Code::CannotOpen:
        return "cannot-open";
    case Code::CannotRead:
        return "cannot-read";
    case Code::InputChanged:
        return "input-changed";
    case Code::CannotWrite:
        return "cannot-write";
    case Code::CannotCreate:
        return "cannot-create";
    case Code::PartFileTaken:
        return "part-file-taken";
    case Code::OutputInUse:
        return "output-in-use";
    case Code::CannotLock:
        return "cannot-lock";
    case Code::LockTimeout:
        return "lock-timeout";
    case Code::CannotRestore:
        return "cannot-restore";
    case Code::TagTooLarge:
        return "tag-too-large";
    case Code::MetadataTooLarge:
        return "metadata-too-large";
    case Code::Empty:
        return "empty";
    case Code::NotFlv:
        return "not-flv";
    case Code::CodecDiffers:
        return "codec-differs";
    case Code::TooLong:
        return "too-long";
    case Code::NoInputs:
        return "no-inputs";
    case Code::NothingToJoin:
        return "nothing-to-join";
    case Code::OutputIsInput:
        return "output-is-input";
    case Code::HardLinks:
        return "hard-links";
    case Code::ReadOnly:
        return "read-only";
    case Code::Interrupted:
        return "interrupted";
    case Code::OutOfMemory:
        return "out-of-memory";
    case Code::Unexpected:
        return "unexpected";
    case Code::CutOffTail:
        return "cut-off-tail";
    case Code::DamagedBytes:
        return "damaged-bytes";
    case Code::TagSizesRewritten:
        return "tag-sizes-rewritten";
    case Code::NoTags:
        return "no-tags";
    case Code::NoFrames:
        return "no-frames";
    case Code::TimestampsRestart:
        return "timestamps-restart";
    case Code::TimestampsBack:
        return "timestamps-back";
    case Code::StrayCodecTag:
        return "stray-codec-tag";
    case Code::ConfigChanged:
        return "config-changed";
    case Code::MetadataUnreadable:
        return "metadata-unreadable";
    case Code::MetadataKeysDropped:
        return "metadata-keys-dropped";
    case Code::CodecDiffersForced:
        return "codec-differs-forced";
    case Code::InterruptedAppendSkipped:
        return "interrupted-append-skipped";
    case Code::InterruptedAppendUndone:
        return "interrupted-append-undone";
    case Code::StalePartRemoved:
        return "stale-part-removed";
    }
    return {}; // no code of ours
}

// Only CodecDiffers is lifted by --force. english() appends its --force hint for exactly the codes
// this returns true for, so adding a code here also changes that message.
bool overriddenByForce(Code code) {
    return code == Code::CodecDiffers;
}

// Regular files and symbolic links, as well as none, not_found and unknown, all fall to Special.
// SizeUnknown is never produced here.
FileKind kindOf(std::filesystem::file_type type) {
    using std::filesystem::file_type;
    switch (type) {
    case file_type::directory:
        return FileKind::Folder;
    case file_type::fifo:
        return FileKind::NamedPipe;
    case file_type::character:
        return FileKind::CharacterDevice;
    case file_type::block:
        return FileKind::BlockDevice;
    case file_type::socket:
        return FileKind::Socket;
    default:
        return FileKind::Special;
    }
}

// Any stream other than Video is taken as audio.
std::string codecName(Stream stream, CodecId codec) {
    return stream == Stream::Video ? videoCodecName(codec) : audioCodecName(codec);
}

} // namespace tl::flv
