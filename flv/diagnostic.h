#pragma once

// What the library reports, as data: each problem with a code that names its kind, the file of
// the call it concerns, and the facts that describe it. The library words none of it; english()
// (english.h) turns a diagnostic into the sentence the command line prints.
//
// Which file: `input` is an index into the call's list of inputs. An append counts its target as
// input 0 and its inputs from 1 on, as the join that rewrites the target does; reading the
// target is reported against input 0, writing it against the output. `output` marks what
// concerns the file being written: a join's output, an append's target as it is changed, a part
// file beside either. A diagnostic may concern both (an output that is one of the inputs), or
// neither (a call without inputs).

#include "flv/codec.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tl::flv {

// One per kind of problem. The facts each code fills in are listed beside it; `path` is the file
// named. Their names (codeName) are stable: they are what other programs match.
enum class Code : std::uint8_t {
    // Files that cannot be used.
    NotFound,       // the file does not exist
    NotRegularFile, // `kind`: what it is instead
    CannotOpen,     // `reason`
    CannotRead,     // `reason`; `offset` where the read started, when one did
    // An input ended before bytes that were there when it was planned (`offset`: where the read
    // started), or its size or time changed (`nothingWritten`: found before it was copied).
    // Without `path`, or with `output` and the target of an append as `path`: the output did not
    // come out as planned, so some of the inputs changed.
    InputChanged,
    CannotWrite,   // `reason`
    CannotCreate,  // no file can be created beside the output: `reason`
    PartFileTaken, // another run took away the part file beside the output, again and again
    OutputInUse,   // the output cannot be replaced while another program holds it open: `reason`
    CannotLock,    // `reason`
    // Another run kept the file locked for longer than the call would wait: an input that a run
    // is writing, or the output, which runs may be reading or writing.
    LockTimeout,
    CannotRestore, // `reason`
    TagTooLarge,   // a tag of `count` bytes of body was to be written: more than FLV allows
    // The output's own onMetaData fields do not fit in one tag: `count` keyframes in its index.
    MetadataTooLarge,
    // Inputs that cannot be joined.
    Empty,
    NotFlv,
    CodecDiffers, // `codecs`: each stream whose codec differs; --force overrides it
    TooLong,      // the output would run past the last timestamp FLV has, at `offset` of the input
    // Calls that cannot be carried out.
    // `output` and `path` name the target of an append; `path` alone, a list of the inputs
    // (--inputs-from) that names none.
    NoInputs,
    NothingToJoin, // none of the inputs holds an audio or video frame
    OutputIsInput, // `input`: the one the output is
    HardLinks,     // the target would lose its other names if rewritten: `count` links
    ReadOnly,      // the target of an append may not be written: `reason`
    Interrupted,   // the caller stopped the call
    OutOfMemory,   // while the file named was read (`input`) or written (`output`)
    Unexpected,    // a failure not of the files: `reason`
    // What was worked around: warnings.
    CutOffTail,          // `count` bytes from `offset` on are no complete tag and are dropped
    DamagedBytes,        // `count` bytes at `offset` are skipped to the next good tag
    TagSizesRewritten,   // PreviousTagSize fields disagree with their tags, first at `offset`
    NoTags,              // the input adds nothing
    NoFrames,            // the input adds no picture and no sound
    TimestampsRestart,   // at `offset`: placed after what came before, as at a join
    TimestampsBack,      // at `offset`: held level
    StrayCodecTag,       // the tag at `offset` names another codec than its file: `codecs`, dropped
    ConfigChanged,       // `stream`'s configuration (of the same codec) changes at `offset`
    MetadataUnreadable,  // the onMetaData at `offset`: its keys are not kept
    MetadataKeysDropped, // `keys` of the input's onMetaData do not fit in the output's
    CodecDiffersForced,  // CodecDiffers, joined anyway because of --force
    InterruptedAppendSkipped, // the input is read up to `offset`, where the last append ended
    InterruptedAppendUndone,  // the target of an append is put back before this one
    StalePartRemoved,         // `path`: a part file that a killed run left beside the output
};

// The code's name in the joiner's protocol, e.g. "not-flv".
std::string_view codeName(Code code);

// Whether --force (`force` in the options) makes the library go on where it refused.
bool overriddenByForce(Code code);

enum class Stream : std::uint8_t { Video, Audio };

// A stream's codec by its name in messages and in the joiner's lines, e.g. "H.264 (avc1)".
std::string codecName(Stream stream, CodecId codec);

// What a file is when it is not a regular file.
enum class FileKind : std::uint8_t {
    Folder,
    NamedPipe,
    CharacterDevice,
    BlockDevice,
    Socket,
    Special,     // of no kind named above
    SizeUnknown, // a system file whose size says nothing of its content (/proc)
};

FileKind kindOf(std::filesystem::file_type type);

// A stream whose codec differs: between the output so far and an input, or between a tag and
// the rest of its file.
struct CodecDifference {
    Stream stream = Stream::Video;
    CodecId before = kNoCodec;
    std::filesystem::path beforePath{}; // the input that brought it
    std::size_t beforeInput = 0;
    CodecId now = kNoCodec;

    bool operator==(const CodecDifference&) const = default;
};

struct Diagnostic {
    Code code = Code::Unexpected;
    std::optional<std::size_t> input{};
    bool output = false;
    std::optional<std::uint64_t> offset{}; // in the file named

    // The facts, as the code's comment lists them.
    std::filesystem::path path{};
    std::string reason{}; // what the system said
    std::uint64_t count = 0;
    FileKind kind = FileKind::Special;
    Stream stream = Stream::Video;
    bool nothingWritten = false;
    std::vector<CodecDifference> codecs{};
    std::vector<std::string> keys{}; // of an onMetaData
    // The call failed after it had changed its target and failed again to put it back: the next
    // append to the target does that.
    bool undoPending = false;

    bool operator==(const Diagnostic&) const = default;
};

// Receives the problems that were worked around.
using WarningSink = std::function<void(const Diagnostic&)>;

// Receives the path of each part file a call writes beside its output (see PendingFile), as soon
// as the file exists; it must not throw.
using PartFileSink = std::function<void(const std::filesystem::path&)>;

} // namespace tl::flv
