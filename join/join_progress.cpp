#include "join/join_progress.h"

#include <QtMath>
#include <algorithm>

namespace tl {

JoinProgress::JoinProgress(QList<qint64> inputSizes) : sizes_(std::move(inputSizes)) {
    for (qint64& size : sizes_)
        size = std::max<qint64>(size, 0);
    for (qsizetype i = 0; i < sizes_.size(); ++i) {
        doneBefore_.append(total_);
        // A copy, then for every input but the first a merge of as many bytes.
        total_ += i == 0 ? sizes_[i] : 2 * sizes_[i];
    }
}

int JoinProgress::percent(qint64 done, int pass) const {
    // Empty inputs leave nothing to measure: the passes then count alike.
    if (total_ <= 0)
        return qRound(static_cast<double>(pass) / std::max<qsizetype>(sizes_.size(), 1) * 100);
    return qRound(static_cast<double>(std::clamp(done, qint64{0}, total_)) / total_ * 100);
}

int JoinProgress::atStart(int pass) const {
    if (pass < 1 || pass > sizes_.size())
        return pass < 1 ? 0 : 100;
    return percent(doneBefore_[pass - 1], pass - 1);
}

int JoinProgress::afterCopy(int pass, double merged) const {
    if (pass < 1 || pass > sizes_.size())
        return atStart(pass);
    const qint64 size = sizes_[pass - 1];
    const double part = std::clamp(merged, 0.0, 1.0);
    const qint64 mergedBytes = pass == 1 ? 0 : static_cast<qint64>(part * size);
    return percent(doneBefore_[pass - 1] + size + mergedBytes, pass);
}

double JoinProgress::MergedPart(qint64 before, qint64 input, qint64 grown, qint64 fresh) {
    if (input <= 0)
        return 0;
    const double inPlace = static_cast<double>(grown - before) / input;
    const double anew = static_cast<double>(fresh) / static_cast<double>(before + input);
    return std::clamp(std::max(inPlace, anew), 0.0, 1.0);
}

} // namespace tl
