#pragma once

// The inputs of a list (--inputs-from): for more inputs than a command line holds, or names
// that a script would rather not quote.

#include <filesystem>
#include <string_view>
#include <vector>

namespace tl::tools {

// The paths `text`, the contents of `list`, names: one a line, in UTF-8 on every system. A byte
// order mark at its start, the carriage return of a line that ends in CR LF, and lines that are
// empty or hold only spaces and tabs are ignored; every other line is a name as it stands,
// spaces and all. Throws tl::flv::Error naming the list for a line that is no name on this
// system (Windows takes only UTF-8).
std::vector<std::filesystem::path> ParseInputList(std::string_view text,
                                                  const std::filesystem::path& list);

// The same for the list at `list`, or for standard input when it is "-"; throws tl::flv::Error
// naming the list when it cannot be read or names no input.
std::vector<std::filesystem::path> ReadInputList(const std::filesystem::path& list);

} // namespace tl::tools
