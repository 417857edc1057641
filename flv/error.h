#pragma once

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

namespace tl::flv {

// A failure the user has to act on; the message is complete and names the file it concerns.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Receives the problems that were worked around (a cut-off tail, timestamps that went back).
using WarningSink = std::function<void(const std::string&)>;

// A path as the user wrote it, quoted for messages, in UTF-8: Windows' narrow code page cannot
// hold every name a path may have.
inline std::string quoted(const std::filesystem::path& path) {
    const std::u8string name = path.u8string();
    std::string text(1, '\'');
    text.append(name.begin(), name.end());
    text += '\'';
    return text;
}

} // namespace tl::flv
