/*
 * Recovers the state our appends store in a file's first script tag and uses it, or an undo
 * record, to make a file read as of its last completed append. ownState accepts only the layout
 * our appends write. interruptedAppendEnd compares the stored position with the file's size.
 * readAsCommitted prefers an undo record and otherwise falls back on that position, warning with
 * the end it used.
 */
#include "flv/committed.h"

#include "flv/append_undo.h"
#include "flv/metadata.h"
#include "flv/reader.h"

#include <utility>

namespace tl::flv {

std::optional<OutputState> ownState(InputFile& file, Bytes& metadata) {
    // This reader's diagnostics are dropped: a file that does not read as ours simply has no
    // state.
    TagReader reader(file, [](const Diagnostic&) {});
    Tag first;
    // The header must be exactly the standard size and the first tag a script tag right after it;
    // otherwise `metadata` is left as it was.
    if (reader.fileHeader().dataOffset != FileHeader::kSize || !reader.next(first) ||
        first.position != FileHeader::kSizeWithFirstTagSize || !first.header.is(TagType::Script))
        return std::nullopt;
    reader.readBody(first, metadata);
    return resumeFromMetadata(metadata);
}

std::optional<std::uint64_t> interruptedAppendEnd(InputFile& file) {
    Bytes metadata;
    if (auto state = ownState(file, metadata); state && state->position < file.size())
        return state->position;
    return std::nullopt;
}

void readAsCommitted(InputFile& file, const WarningSink& warn) {
    std::optional<std::uint64_t> end;
    if (auto record = UndoRecord::find(file)) {
        // The head and the end markers as they were: the append may have written over both.
        end = record->size;
        // Reads end at the committed size first; then the saved head and tail bytes replace those
        // the append wrote over.
        file.endAt(record->size);
        file.replace(UndoRecord::kHeadPosition, std::move(record->head));
        file.replace(record->tailPosition, std::move(record->tail));
    } else {
        end = interruptedAppendEnd(file);
        if (end)
            file.endAt(*end);
    }
    if (end)
        warn(file.about(Code::InterruptedAppendSkipped, *end));
}

} // namespace tl::flv
