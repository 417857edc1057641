#include "flv/committed.h"

#include "flv/metadata.h"
#include "flv/reader.h"

namespace tl::flv {

std::optional<OutputState> ownState(InputFile& file, Bytes& metadata) {
    TagReader reader(file, [](const Diagnostic&) {});
    Tag first;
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
    if (const auto end = interruptedAppendEnd(file)) {
        file.endAt(*end);
        warn(file.about(Code::InterruptedAppendSkipped, *end));
    }
}

} // namespace tl::flv
