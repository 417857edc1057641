#pragma once

#include <QList>
#include <QtGlobal>
#include <optional>

namespace tl {

// How far a join run has got, as a percentage of the bytes it has to move: the joiner's check
// reads the inputs first (when it runs, for a share that is a fraction of their size), every
// input is copied into the working folder once, and every input from the second on is then joined
// onto the running result by the merge script. The bar thus moves with the work, large inputs
// taking their share, instead of one step per file.
class JoinProgress {
public:
    // The sizes of the inputs in the list's order; a missing file counts as empty. `checked`: the
    // joiner's check reads them first.
    JoinProgress(QList<qint64> inputSizes, bool checked);

    // While the check has read `part` (0 to 1) of what it reads.
    int checking(double part) const;
    // While the input of `pass` (1 to n) is copied into the working folder: `part` of it is.
    int copying(int pass, double part) const;
    // Before pass `pass` begins.
    int atStart(int pass) const { return copying(pass, 0); }
    // Once the input of `pass` has been copied into the working folder; `merged` is the part of
    // its merge already written, 0 to 1.
    int afterCopy(int pass, double merged = 0) const;

private:
    int percent(qint64 done, int pass) const;

    QList<qint64> sizes_;
    qint64 checkBytes_ = 0;
    // Bytes of work finished before each pass (index 0 for pass 1), and the whole run's.
    QList<qint64> doneBefore_;
    qint64 total_ = 0;
};

// The part of a merge written so far, 0 to 1, as the working folder shows it while a merge script
// runs that does not say how far it has got. The running result, `before` bytes when the merge
// began, grows by `input` bytes where it lies, under its own name or under the result's name
// after a rename; or the result is written anew.
class MergeWatch {
public:
    MergeWatch(qint64 before, qint64 input) : before_(before), input_(input) {}

    // `running`: the running result's size now; `result`: the result's size, nothing while it does
    // not exist.
    double part(qint64 running, std::optional<qint64> result);

private:
    qint64 before_;
    qint64 input_;
    // Whether the result began as a new file, smaller than the running result; known once it is
    // first seen. Otherwise it is the running result by its new name.
    std::optional<bool> fresh_;
};

} // namespace tl
