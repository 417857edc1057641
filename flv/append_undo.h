#pragma once

// What an append in place is about to overwrite, saved past the end of the target before it
// changes a byte there, so that whoever finds the target after the process died can put it
// back. At the end of the file:
//
//   head | tail | committed size (8) | tail position (8) | head size (4) | tail size (4) |
//   checksum (8) | "TLUNDO01"
//
// head: the bytes from the header flags to the end of the onMetaData body; tail: the end markers
// that the new tags overwrite. All numbers big-endian.

#include "flv/byte_io.h"
#include "flv/input_file.h"
#include "flv/output_file.h"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace tl::flv {

struct UndoRecord {
    // Where the head starts: the flags byte of the file header.
    static constexpr std::uint64_t kHeadPosition = 4;

    std::uint64_t size = 0;         // of the target before the append
    std::uint64_t tailPosition = 0; // where `tail` stood
    Bytes head;
    Bytes tail;

    Bytes encode() const;
    // The record that ends `file`; empty when there is none, or only part of one.
    static std::optional<UndoRecord> find(InputFile& file);
    // Puts the target, open as `target`, back as it was before the append; what was still
    // waiting to be written to it is dropped. Safe to repeat after a death halfway, since the
    // record goes only with the last step. Throws Error (CannotRestore) when it fails.
    void restore(OutputFile& target) const;
};

} // namespace tl::flv
