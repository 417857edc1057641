/*
 * Saves, finds and replays the bytes an in-place append overwrites. encode() lays out head, then
 * tail, then a fixed footer ending in the magic. find() reads that footer from the very end of the
 * file, so the record must be the last thing written, and accepts it only when bounds and checksum
 * hold. restore() puts the saved tail and head back and cuts the file to its old size.
 */
#include "flv/append_undo.h"

#include "flv/error.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace tl::flv {

namespace {

constexpr std::string_view kMagic = "TLUNDO01";
// Footer fields in order: old size, tail position, head length, tail length, checksum, magic;
// 8+8+4+4+8+8 = 40 bytes.
constexpr std::size_t kFooter = 8 + 8 + 4 + 4 + 8 + kMagic.size();

// Big-endian, high 32 bits first, matching loadU64.
void appendU64(Bytes& out, std::uint64_t v) {
    appendU32(out, static_cast<std::uint32_t>(v >> 32));
    appendU32(out, static_cast<std::uint32_t>(v));
}

std::uint64_t loadU64(const std::uint8_t* p) {
    return std::uint64_t{loadU32(p)} << 32 | loadU32(p + 4);
}

// FNV-1a: a record cut short by a death while it was written must not pass for a whole one.
std::uint64_t checksum(const std::uint8_t* data, std::size_t len) {
    std::uint64_t h = 0xcbf29ce484222325u;
    for (std::size_t i = 0; i < len; ++i)
        h = (h ^ data[i]) * 0x100000001b3u;
    return h;
}

} // namespace

Bytes UndoRecord::encode() const {
    Bytes out(head);
    out.insert(out.end(), tail.begin(), tail.end());
    appendU64(out, size);
    appendU64(out, tailPosition);
    appendU32(out, static_cast<std::uint32_t>(head.size()));
    appendU32(out, static_cast<std::uint32_t>(tail.size()));
    // The checksum covers head, tail and the 24 bytes of fields before it, so a record cut short
    // mid-write fails the check.
    appendU64(out, checksum(out.data(), out.size()));
    out.insert(out.end(), kMagic.begin(), kMagic.end());
    return out;
}

std::optional<UndoRecord> UndoRecord::find(InputFile& file) {
    const std::uint64_t fileSize = file.size();
    if (fileSize < kFooter)
        return std::nullopt;
    std::array<std::uint8_t, kFooter> footer;
    file.peek(fileSize - kFooter, footer.data(), footer.size());
    if (!std::equal(kMagic.begin(), kMagic.end(), footer.end() - kMagic.size()))
        return std::nullopt;
    UndoRecord r;
    r.size = loadU64(&footer[0]);
    r.tailPosition = loadU64(&footer[8]);
    const std::uint64_t headSize = loadU32(&footer[16]);
    // Both lengths come from 32-bit fields, so their sum plus kFooter cannot overflow 64 bits.
    const std::uint64_t tailSize = loadU32(&footer[20]);
    const std::uint64_t recordSize = headSize + tailSize + kFooter;
    // A record lies past the end it restores, and what it restores lies in that end.
    if (recordSize > fileSize || fileSize - recordSize < r.size || r.tailPosition > r.size ||
        r.size - r.tailPosition != tailSize || kHeadPosition + headSize > r.tailPosition)
        return std::nullopt;
    const std::uint64_t start = fileSize - recordSize;
    // Example: head 100 and tail 16 give recordSize 156 and covered 140, everything but the
    // checksum and magic.
    const auto covered = static_cast<std::size_t>(recordSize - 8 - kMagic.size());
    const std::uint8_t* bytes = file.view(start, covered);
    if (checksum(bytes, covered) != loadU64(&footer[24]))
        return std::nullopt;
    r.head.assign(bytes, bytes + headSize);
    r.tail.assign(bytes + headSize, bytes + headSize + tailSize);
    return r;
}

// Tail first, then head; the truncate to the old size then drops the appended tags and the record
// itself.
void UndoRecord::restore(OutputFile& target) const {
    try {
        target.discard();
        target.seek(tailPosition);
        target.write(tail);
        target.seek(kHeadPosition);
        target.write(head);
        target.truncate(size);
    } catch (const Error& failed) {
        // The diagnostic keeps its path and reason; only its code becomes CannotRestore.
        Diagnostic diagnostic = failed.diagnostic();
        diagnostic.code = Code::CannotRestore;
        throw Error(std::move(diagnostic));
    }
}

} // namespace tl::flv
