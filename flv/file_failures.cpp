/*
 * Turns a failed read, or one that came up short, into a thrown Error naming the file, its place
 * among the inputs when it has one, and the offset; neither function returns.
 */
#include "flv/file_failures.h"

#include "flv/error.h"

#include <utility>

namespace tl::flv::detail {

void failReading(const std::filesystem::path& path, std::optional<std::size_t> input,
                 std::optional<std::uint64_t> pos, std::string reason) {
    throw Error({.code = Code::CannotRead,
                 .input = input,
                 .offset = pos,
                 .path = path,
                 .reason = std::move(reason)});
}

// Carries no system reason: the InputChanged code and the offset describe the short read.
void failChanged(const std::filesystem::path& path, std::optional<std::size_t> input,
                 std::uint64_t pos) {
    throw Error({.code = Code::InputChanged, .input = input, .offset = pos, .path = path});
}

} // namespace tl::flv::detail
