#pragma once

#include "flv/diagnostic.h"

#include <stdexcept>

namespace tl::flv {

// A failure the user has to act on. what() is its English sentence (see english.h), which names
// the file it concerns.
class Error : public std::runtime_error {
public:
    explicit Error(Diagnostic diagnostic);
    const Diagnostic& diagnostic() const { return diagnostic_; }

private:
    Diagnostic diagnostic_;
};

} // namespace tl::flv
