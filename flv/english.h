#pragma once

// The library's diagnostics in English, as the command line prints them. The words are made
// here and nowhere else in the library.

#include "flv/diagnostic.h"

#include <filesystem>
#include <string>

namespace tl::flv {

// The sentence for `diagnostic`, without a full stop; it names the files by their paths.
std::string english(const Diagnostic& diagnostic);

// A path as the user wrote it, quoted for messages, in UTF-8: Windows' narrow code page cannot
// hold every name a path may have.
std::string quoted(const std::filesystem::path& path);

} // namespace tl::flv
