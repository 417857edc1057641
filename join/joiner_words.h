#pragma once

#include "join/joiner_protocol.h"

#include <QString>
#include <functional>
#include <optional>

namespace tl {

// How the window's messages name the files of one call of the joiner: by `input`, the file's
// place in the call, or with nothing for the file the call writes. A name is what goes into a
// sentence: a file name in double quotes, or words such as "the file before it".
using FileNames = std::function<QString(std::optional<int> input)>;

// `problem` in the window's words, naming its files by `names`: the sentence starts in lower case
// and has no full stop, so that it can stand inside another. The codes this window does not know
// (those of a later joiner) keep the joiner's own sentence.
QString Worded(const JoinerProblem& problem, const FileNames& names);

// `text` with its first letter in upper case, to begin a sentence or a line.
QString Capitalized(QString text);

} // namespace tl
