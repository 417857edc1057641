/*
 * Holds a run of one input's bytes, with short replacement heads, so that it can be read later,
 * possibly from another thread. continues and extend grow it while the bytes stay contiguous in
 * the same open file. read fetches the file's bytes, applies that file's overlay, then lays the
 * patches over them.
 */
#include "flv/copy_range.h"

#include <algorithm>

namespace tl::flv {

namespace {

// What replaces parts of a range waits in memory until the range is copied; past this much the
// range is cut short.
constexpr std::size_t kMaxPatchBytes = std::size_t{1} << 20;

} // namespace

CopyRange::CopyRange(const InputFile& from, std::uint64_t pos)
    : file_(from.file_), overlay_(from.overlay_), path_(from.path()), input_(from.input()),
      pos_(pos) {}

bool CopyRange::continues(const InputFile& from, std::uint64_t pos) const {
    // Joins only a non-empty range of the same open file, right at its end, while the patch bytes
    // stay under 1 MiB.
    return len_ > 0 && file_ == from.file_ && pos_ + len_ == pos &&
           patchBytes_.size() < kMaxPatchBytes;
}

void CopyRange::extend(std::uint64_t len, std::span<const std::uint8_t> head) {
    if (!head.empty()) {
        // The patch starts at the range's current length, where the new bytes begin.
        patches_.push_back({len_, static_cast<std::uint32_t>(patchBytes_.size()),
                            static_cast<std::uint8_t>(head.size())});
        patchBytes_.insert(patchBytes_.end(), head.begin(), head.end());
    }
    len_ += len;
}

void CopyRange::readFrom(const InputFile* from) {
    file_ = from ? from->file_ : nullptr;
}

void CopyRange::read(std::uint64_t offset, std::uint8_t* out, std::size_t len) const {
    detail::readExactly(*file_, path_, input_, pos_ + offset, out, len);
    if (overlay_)
        overlay_->apply(pos_ + offset, out, len);
    const std::uint64_t end = offset + len;
    // Patches are ordered and disjoint, so this finds the first that ends past `offset`. With
    // patches at 0 and 100, each 11 bytes long, reading 20 bytes at 105 skips the first and copies
    // bytes 5 to 10 of the second into out[0, 6).
    auto patch = std::partition_point(patches_.begin(), patches_.end(),
                                      [&](const Patch& p) { return p.at + p.len <= offset; });
    for (; patch != patches_.end() && patch->at < end; ++patch) {
        const std::uint64_t from = std::max(patch->at, offset);
        const std::uint64_t to = std::min(patch->at + patch->len, end);
        std::copy_n(patchBytes_.data() + patch->offset + (from - patch->at), to - from,
                    out + (from - offset));
    }
}

std::size_t CopyRange::footprint() const {
    // Capacities, not sizes, because that is the memory actually held.
    return sizeof *this + patches_.capacity() * sizeof(Patch) + patchBytes_.capacity() +
           path_.native().capacity() * sizeof(std::filesystem::path::value_type);
}

} // namespace tl::flv
