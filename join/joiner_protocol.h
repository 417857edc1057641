#pragma once

// What tessellink-join tells the program that runs it, read from its lines and from the answer of
// its check (tools/protocol.h; tools/README.md documents them): typed, so that nothing here
// depends on the joiner's English.

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringView>
#include <optional>

namespace tl {

// A stream whose codec differs: the one in force before (brought by input `beforeInput`) and the
// one of the input that comes now.
struct CodecChange {
    QString stream; // "video" or "audio"
    QString before;
    int beforeInput = 0;
    QString now;
};

// A problem the joiner worked around or stopped at. `code` names its kind; the other fields are
// the facts the code has (see the README).
struct JoinerProblem {
    QString code;
    std::optional<int> input; // the file of the call it concerns, from 0
    bool output = false;      // it concerns the file the call writes
    std::optional<qint64> offset;
    QString path;
    QString reason; // the system's words
    qint64 count = 0;
    QString kind;   // what a file is that is not a regular file
    QString stream; // "video" or "audio"
    bool nothingWritten = false;
    bool undoPending = false;
    QList<CodecChange> codecs;
    QStringList keys; // of an onMetaData, the first few of `count`
    QString text;     // the joiner's own sentence
};

// One of the joiner's lines for programs.
struct JoinerLine {
    enum class Kind { Progress, Warning, Error, PartFile };
    Kind kind = Kind::Progress;
    qint64 done = 0; // Progress: `done` of `total` bytes
    qint64 total = 0;
    JoinerProblem problem; // Warning, Error
    QString path;          // PartFile: its full path
};

// The line as the joiner meant it for a program; nothing for a line meant for people, or one of
// another version.
std::optional<JoinerLine> ReadJoinerLine(QStringView line);

// What the joiner's check said of one file it got through.
struct CheckedFile {
    QString video; // empty: none
    QString audio;
    std::optional<QSize> pictureSize;
    qint64 durationMs = 0;
    QString text; // all of it in one line, as the joiner words it
};

// The answer of `--check --json`.
struct JoinerCheck {
    QList<CheckedFile> files; // from the first on, up to the refused one
    std::optional<JoinerProblem> refusal;
};

// The check's answer from its standard output; nothing when the output is not such an answer.
std::optional<JoinerCheck> ReadJoinerCheck(const QByteArray& output);

} // namespace tl
