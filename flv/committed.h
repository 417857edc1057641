#pragma once

// What our appends committed to a file: the state an append stores in its target's onMetaData,
// and where the last completed append ended. Read by the append that grows the file, and by
// whoever reads it as an input meanwhile.

#include "flv/diagnostic.h"
#include "flv/input_file.h"
#include "flv/output_state.h"

#include <cstdint>
#include <optional>

namespace tl::flv {

// The state in our private block, and the onMetaData body it came from; empty for a file we
// did not write for appending.
std::optional<OutputState> ownState(InputFile& file, Bytes& metadata);

// Where the last completed append left the file, when a later one died and left bytes past
// that point; empty for a file we did not write for appending or that holds no such bytes.
std::optional<std::uint64_t> interruptedAppendEnd(InputFile& file);

// Makes `file` read as it was before an append that died while writing to it (see append.h),
// with a warning: as the next append will put it back, up to the size committed before it and
// with the bytes its undo record saved in place of those it overwrote. Other files are read as
// they are.
void readAsCommitted(InputFile& file, const WarningSink& warn);

} // namespace tl::flv
