/*
 * Takes an input's size, then its last write time, through std::filesystem; the first failure
 * becomes an Error naming the input.
 */
#include "flv/input_stamp.h"

#include "flv/error.h"

#include <system_error>

namespace tl::flv {

InputStamp stampOf(const std::filesystem::path& path, std::size_t input) {
    std::error_code ec;
    InputStamp stamp;
    stamp.size = std::filesystem::file_size(path, ec);
    if (!ec)
        stamp.modified = std::filesystem::last_write_time(path, ec);
    if (!ec)
        return stamp;
    // A vanished file is NotFound; anything else is CannotRead with the system's message.
    if (ec == std::errc::no_such_file_or_directory)
        throw Error({.code = Code::NotFound, .input = input, .path = path});
    throw Error({.code = Code::CannotRead, .input = input, .path = path, .reason = ec.message()});
}

} // namespace tl::flv
