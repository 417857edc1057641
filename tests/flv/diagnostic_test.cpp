/*
 * Checks every diagnostic code against one table of expected wording, in which each row pairs a
 * Diagnostic with the name codeName should give and the exact sentence english should print. The
 * first test compares each row's name, its English, and the what() of an Error built from it. The
 * second walks code values 0 to 255 and requires each named one to be unique, well formed and
 * present in the table. The third ties the "use --force" ending of a sentence to
 * overriddenByForce. Because all three read wordings(), a new code needs a row there, with its
 * full expected sentence, before these tests pass.
 */
#include "diagnostics.h"

#include <cctype>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace tl::flv {
namespace {

// One row of the table. Several rows may share a code, each covering a different way its sentence
// is built.
struct Wording {
    Diagnostic diagnostic;
    // The stable name that other programs match. It points at a string literal, so it stays valid
    // for the whole run.
    std::string_view name;
    // The expected sentence, word for word, including the quotes around paths and the trailing
    // clauses.
    std::string english;
};

// Every code, with the name other programs match and the sentence the command line prints,
// word for word: scripts and the window read both.
std::vector<Wording> wordings() {
    // Bare file names, which the expected sentences quote exactly as given, e.g. 'a.flv'.
    const std::filesystem::path a = "a.flv";
    const std::filesystem::path b = "b.flv";
    // A path with a folder in it. The rows show it printed whole as 'dir/1.flv', not cut down to
    // its file name.
    const std::filesystem::path target = "dir/1.flv";
    // The first input's codec is avc1, from 'a.flv' at input 0. The last field, 4, is the other
    // input's codec, which the expected text words as "On2 VP6" with no four-character code in
    // brackets.
    const CodecDifference video{Stream::Video, fourCc("avc1"), a, 0, 4};
    // Here the other codec is itself a four-character code, so it is printed as "MP3 (.mp3)". The
    // path 'c.flv' belongs to an input other than the diagnostic's own.
    const CodecDifference audio{Stream::Audio, fourCc("mp4a"), "c.flv", 2, fourCc(".mp3")};
    // A system message passed through unchanged. It appears after a colon in most rows, but in
    // brackets for CannotCreate and ReadOnly.
    const std::string reason = "Permission denied";
    // Designated initializers must follow the declaration order of Diagnostic's fields, and any
    // field left out keeps its default value. Rows with the same code vary one field at a time:
    // kind, output, nothingWritten, path, keys or undoPending. For CodecDiffers, the sentence
    // follows the order of codecs, and its first path comes from the first difference ('c.flv').
    // With ten keys, the sentence names seven and counts "3 others".
    return {
        {{.code = Code::NotFound, .input = 1, .path = b},
         "not-found",
         "cannot open 'b.flv': the file does not exist"},
        {{.code = Code::NotRegularFile, .input = 1, .path = b, .kind = FileKind::NamedPipe},
         "not-regular-file",
         "cannot open 'b.flv': not a regular file but a named pipe"},
        {{.code = Code::NotRegularFile, .input = 1, .path = b, .kind = FileKind::SizeUnknown},
         "not-regular-file",
         "cannot open 'b.flv': not a regular file but a system file whose size is not known"},
        {{.code = Code::NotRegularFile, .output = true, .path = b, .kind = FileKind::Folder},
         "not-regular-file",
         "cannot write 'b.flv': not a regular file but a folder; choose a file"},
        {{.code = Code::CannotOpen, .input = 0, .path = a, .reason = reason},
         "cannot-open",
         "cannot open 'a.flv': Permission denied"},
        {{.code = Code::CannotRead, .input = 0, .offset = 4096, .path = a, .reason = reason},
         "cannot-read",
         "cannot read 'a.flv': Permission denied"},
        {{.code = Code::InputChanged, .input = 1, .offset = 13, .path = b},
         "input-changed",
         "'b.flv' changed while it was read"},
        {{.code = Code::InputChanged, .input = 1, .path = b, .nothingWritten = true},
         "input-changed",
         "'b.flv' changed while it was read; nothing was written"},
        {{.code = Code::InputChanged, .nothingWritten = true},
         "input-changed",
         "the inputs changed while they were being joined; nothing was written"},
        {{.code = Code::InputChanged, .output = true, .path = target},
         "input-changed",
         "the inputs changed while they were being appended to 'dir/1.flv'"},
        {{.code = Code::CannotWrite, .output = true, .path = target, .reason = "No space left"},
         "cannot-write",
         "cannot write 'dir/1.flv': No space left"},
        {{.code = Code::CannotCreate, .output = true, .path = target, .reason = reason},
         "cannot-create",
         "cannot write 'dir/1.flv': cannot create a file in its folder (Permission denied)"},
        {{.code = Code::PartFileTaken, .output = true, .path = target},
         "part-file-taken",
         "cannot write 'dir/1.flv': its part file was taken away"},
        {{.code = Code::OutputInUse, .output = true, .path = target, .reason = "Access denied."},
         "output-in-use",
         "cannot write 'dir/1.flv': Access denied. (another program may hold it open)"},
        {{.code = Code::CannotLock, .output = true, .path = target, .reason = reason},
         "cannot-lock",
         "cannot lock 'dir/1.flv': Permission denied"},
        {{.code = Code::LockTimeout, .output = true, .path = target},
         "lock-timeout",
         "cannot lock 'dir/1.flv': another run is still using it; try again when it has "
         "finished"},
        {{.code = Code::LockTimeout, .input = 1, .path = b},
         "lock-timeout",
         "cannot read 'b.flv': another run is still writing it; try again when it has finished"},
        {{.code = Code::CannotRestore, .output = true, .path = target, .reason = reason},
         "cannot-restore",
         "cannot restore 'dir/1.flv': Permission denied"},
        {{.code = Code::TagTooLarge, .output = true, .path = target, .count = 16777709},
         "tag-too-large",
         "cannot write 'dir/1.flv': a tag of 16777709 bytes is larger than FLV allows (16 MiB)"},
        {{.code = Code::MetadataTooLarge, .output = true, .path = target, .count = 932100},
         "metadata-too-large",
         "cannot write 'dir/1.flv': its keyframe index (932100 keyframes) does not fit in one "
         "onMetaData tag, which FLV limits to 16 MiB; join fewer inputs at a time"},
        {{.code = Code::Empty, .input = 0, .path = a}, "empty", "'a.flv' is empty"},
        {{.code = Code::NotFlv, .input = 0, .path = a}, "not-flv", "'a.flv' is not an FLV file"},
        {{.code = Code::CodecDiffers, .input = 1, .path = b, .codecs = {video}},
         "codec-differs",
         "cannot join 'a.flv' and 'b.flv': the video codec differs (H.264 (avc1) in 'a.flv', "
         "On2 VP6 in 'b.flv'); use --force to join them anyway"},
        {{.code = Code::CodecDiffers, .input = 3, .path = b, .codecs = {audio, video}},
         "codec-differs",
         "cannot join 'c.flv' and 'b.flv': the audio codec differs (AAC (mp4a) in 'c.flv', MP3 "
         "(.mp3) in 'b.flv'), and the video codec differs (H.264 (avc1) in 'a.flv', On2 VP6 in "
         "'b.flv'); use --force to join them anyway"},
        {{.code = Code::TooLong, .input = 1, .offset = 900, .path = b},
         "too-long",
         "the joined file would run longer than FLV timestamps reach (24 days); 'b.flv' does not "
         "fit"},
        {{.code = Code::NoInputs}, "no-inputs", "nothing to join: no input files"},
        {{.code = Code::NoInputs, .path = "list.txt"},
         "no-inputs",
         "nothing to join: 'list.txt' names no input files"},
        {{.code = Code::NoInputs, .output = true, .path = target},
         "no-inputs",
         "nothing to append to 'dir/1.flv': no input files"},
        {{.code = Code::NothingToJoin},
         "nothing-to-join",
         "nothing to join: none of the inputs holds an audio or video frame"},
        {{.code = Code::OutputIsInput, .input = 1, .output = true, .path = b},
         "output-is-input",
         "the output 'b.flv' is one of the inputs; choose another"},
        {{.code = Code::HardLinks, .output = true, .path = target, .count = 2},
         "hard-links",
         "cannot append to 'dir/1.flv': it has 2 hard links, which rewriting it would separate; "
         "append to a copy of it"},
        {{.code = Code::ReadOnly, .output = true, .path = target, .reason = reason},
         "read-only",
         "cannot append to 'dir/1.flv': it is read-only (Permission denied)"},
        {{.code = Code::Interrupted}, "interrupted", "interrupted; nothing was written or changed"},
        {{.code = Code::OutOfMemory, .input = 1, .path = b},
         "out-of-memory",
         "not enough memory to read 'b.flv'"},
        {{.code = Code::OutOfMemory, .output = true, .path = target},
         "out-of-memory",
         "not enough memory to write 'dir/1.flv'"},
        {{.code = Code::Unexpected, .reason = "Resource temporarily unavailable"},
         "unexpected",
         "Resource temporarily unavailable"},
        {{.code = Code::CutOffTail, .input = 0, .offset = 5000, .path = a, .count = 25},
         "cut-off-tail",
         "'a.flv': the last 25 bytes are not a complete tag (the file is cut off or damaged); "
         "dropped"},
        {{.code = Code::DamagedBytes, .input = 0, .offset = 1234, .path = a, .count = 123},
         "damaged-bytes",
         "'a.flv': 123 damaged bytes at offset 1234 skipped"},
        {{.code = Code::TagSizesRewritten, .input = 0, .offset = 13, .path = a},
         "tag-sizes-rewritten",
         "'a.flv': PreviousTagSize fields do not match their tags; they are rewritten"},
        {{.code = Code::NoTags, .input = 1, .path = b},
         "no-tags",
         "'b.flv' holds no tags; nothing of it is joined"},
        {{.code = Code::NoFrames, .input = 1, .path = b},
         "no-frames",
         "'b.flv' holds no audio or video frame; it adds no picture and no sound"},
        {{.code = Code::TimestampsRestart, .input = 0, .offset = 700, .path = a},
         "timestamps-restart",
         "'a.flv': timestamps restart at offset 700; what follows is placed after what came "
         "before, as at a join"},
        {{.code = Code::TimestampsBack, .input = 0, .offset = 800, .path = a},
         "timestamps-back",
         "'a.flv': timestamps go back at offset 800; the tags are kept in file order with "
         "timestamps held level"},
        {{.code = Code::StrayCodecTag,
          .input = 0,
          .offset = 600,
          .path = a,
          .codecs = {{Stream::Video, fourCc("avc1"), a, 0, 10}}},
         "stray-codec-tag",
         "'a.flv': the video tag at offset 600 names video codec 10 among H.264 (avc1) "
         "(damaged?); such tags are dropped"},
        {{.code = Code::ConfigChanged, .input = 1, .path = b, .stream = Stream::Video},
         "config-changed",
         "'b.flv': the video configuration differs from the one before (a new resolution?); "
         "every keyframe gets the sequence header of its own configuration, so players can seek"},
        {{.code = Code::ConfigChanged, .input = 1, .path = b, .stream = Stream::Audio},
         "config-changed",
         "'b.flv': the audio configuration differs from the one before (a new audio format?); "
         "every keyframe gets the sequence header of its own configuration, so players can seek"},
        {{.code = Code::MetadataUnreadable, .input = 0, .path = a},
         "metadata-unreadable",
         "'a.flv': its onMetaData cannot be read; its keys are not kept"},
        {{.code = Code::MetadataKeysDropped, .input = 0, .path = a, .keys = {"huge"}},
         "metadata-keys-dropped",
         "'a.flv': the key 'huge' of its onMetaData does not fit beside the joined file's own "
         "in one tag, which FLV limits to 16 MiB; it is dropped"},
        {{.code = Code::MetadataKeysDropped,
          .input = 0,
          .path = a,
          .keys = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}},
         "metadata-keys-dropped",
         "'a.flv': the keys 'a', 'b', 'c', 'd', 'e', 'f', 'g' and 3 others of its onMetaData do "
         "not "
         "fit beside the joined file's own in one tag, which FLV limits to 16 MiB; they are "
         "dropped"},
        {{.code = Code::CodecDiffersForced, .input = 1, .path = b, .codecs = {video}},
         "codec-differs-forced",
         "the video codec differs (H.264 (avc1) in 'a.flv', On2 VP6 in 'b.flv'); joined anyway "
         "because of --force"},
        {{.code = Code::InterruptedAppendSkipped, .input = 0, .offset = 4321, .path = a},
         "interrupted-append-skipped",
         "'a.flv' holds an interrupted append past byte 4321; it is read as it was before"},
        {{.code = Code::InterruptedAppendUndone, .output = true, .path = target},
         "interrupted-append-undone",
         "'dir/1.flv': an interrupted append was undone"},
        {{.code = Code::StalePartRemoved, .output = true, .path = "dir/.tl-9a3c01e4-0123abcd.part"},
         "stale-part-removed",
         "removed 'dir/.tl-9a3c01e4-0123abcd.part', left behind by a run that was killed"},
        // A failed append that could not put its target back says who will.
        {{.code = Code::CannotWrite,
          .output = true,
          .path = target,
          .reason = "Input/output error",
          .undoPending = true},
         "cannot-write",
         "cannot write 'dir/1.flv': Input/output error; the next append to 'dir/1.flv' puts it "
         "back"},
    };
}

// Each sentence must come out the same three ways: from codeName for the name, from english for
// the text, and from Error::what(). This means an exception shows exactly what the command line
// prints.
TEST(Diagnostic, EveryCodeIsWordedAsTheCommandLinePrintsIt) {
    // wordings() builds a fresh table on each call, so each test sees the same rows.
    for (const Wording& w : wordings()) {
        EXPECT_EQ(codeName(w.diagnostic.code), w.name);
        // Several rows share a code, so the name is added to a failure message to help find the
        // row. The expected sentence itself is already printed by the comparison.
        EXPECT_EQ(english(w.diagnostic), w.english) << w.name;
        // An Error is built straight from the diagnostic, so its message cannot drift from
        // english().
        EXPECT_EQ(Error(w.diagnostic).what(), w.english) << w.name;
    }
}

// The names are what other programs match: one for each code, none shared, all in the table
// above, so none is renamed unseen.
TEST(Diagnostic, EveryCodeHasANameOfItsOwn) {
    // These are the names the table covers. Rows that share a code collapse into one entry.
    std::set<std::string_view> worded;
    for (const Wording& w : wordings())
        worded.insert(w.name);
    // These are the names that codeName actually returns, gathered from the scan below.
    std::set<std::string_view> named;
    // Only values 0 to 255 are tried, each cast to Code. A value whose name is empty counts as no
    // code at all.
    for (int value = 0; value < 256; ++value) {
        const std::string_view name = codeName(static_cast<Code>(value));
        if (name.empty())
            continue;
        // insert() reports false when an earlier value has already returned this name, which means
        // two codes share it.
        EXPECT_TRUE(named.insert(name).second) << name << " names two codes";
        // A code whose name is missing from the table would have its sentence go unchecked by the
        // first test.
        EXPECT_TRUE(worded.contains(name)) << name << " is not in the table of wordings";
        // Names may use only lowercase letters and hyphens, e.g. "tag-too-large". The cast to
        // unsigned char keeps std::islower defined for bytes above 127.
        for (const char c : name)
            EXPECT_TRUE(std::islower(static_cast<unsigned char>(c)) || c == '-') << name;
    }
    // Comparing the two sets also catches the reverse case: a name in the table that no code value
    // returns, such as a misspelled row.
    EXPECT_EQ(named, worded);
}

// The window offers --force where, and only where, it would let the join go on.
TEST(Diagnostic, OnlyADifferenceOfCodecsIsOverriddenByForce) {
    // The window relies on overriddenByForce to decide where it offers --force, so that function
    // must agree with the sentences.
    for (const Wording& w : wordings()) {
        // Only an exact ending counts. The CodecDiffersForced row mentions --force but ends
        // "because of --force", so its hint is false, and overriddenByForce must be false for it
        // too.
        const bool hint = w.english.ends_with("; use --force to join them anyway");
        // The row's name tells which row failed, since several rows share a code.
        EXPECT_EQ(hint, overriddenByForce(w.diagnostic.code)) << w.name;
    }
}

} // namespace
} // namespace tl::flv
