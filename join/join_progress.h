#pragma once

#include <QList>
#include <QtGlobal>

namespace tl {

// How far a join run has got, as a percentage of the bytes it has to move: every input is
// copied into the working folder once, and every input from the second on is then joined onto
// the running result by the merge script. The bar thus moves with the work, large inputs taking
// their share, instead of one step per file.
class JoinProgress {
public:
    // The sizes of the inputs in the list's order; a missing file counts as empty.
    explicit JoinProgress(QList<qint64> inputSizes);

    // Before pass `pass` (1 to n) begins.
    int atStart(int pass) const;
    // Once the input of `pass` has been copied into the working folder; `merged` is the part of
    // its merge already written, 0 to 1.
    int afterCopy(int pass, double merged = 0) const;

    // The part of a merge written so far, 0 to 1, from what the working folder shows: the running
    // result, `before` bytes when the merge began, grows by `input` bytes where it lies (`grown`
    // is its size now), or a new file (`fresh` bytes so far) is written in its place.
    static double MergedPart(qint64 before, qint64 input, qint64 grown, qint64 fresh);

private:
    int percent(qint64 done, int pass) const;

    QList<qint64> sizes_;
    // Bytes of work finished before each pass (index 0 for pass 1), and the whole run's.
    QList<qint64> doneBefore_;
    qint64 total_ = 0;
};

} // namespace tl
