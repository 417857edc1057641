/*
 * Builds an Error that carries its diagnostic and its English sentence.
 */
#include "flv/error.h"

#include "flv/english.h"

#include <utility>

namespace tl::flv {

// The base class is built first, so english() reads the diagnostic before it is moved into
// diagnostic_.
Error::Error(Diagnostic diagnostic)
    : std::runtime_error(english(diagnostic)), diagnostic_(std::move(diagnostic)) {}

} // namespace tl::flv
