#include "join/join_progress.h"

#include <QtMath>
#include <algorithm>

namespace tl {
namespace {

// The check reads about a tenth of what a copy reads: headers, not the frames between them.
constexpr qint64 kCheckShare = 10;

} // namespace

JoinProgress::JoinProgress(QList<qint64> inputSizes, bool checked) : sizes_(std::move(inputSizes)) {
    for (qint64& size : sizes_)
        size = std::max<qint64>(size, 0);
    if (checked) {
        for (const qint64 size : sizes_)
            checkBytes_ += size;
        checkBytes_ /= kCheckShare;
    }
    total_ = checkBytes_;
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

int JoinProgress::checking(double part) const {
    return percent(static_cast<qint64>(std::clamp(part, 0.0, 1.0) * checkBytes_), 0);
}

int JoinProgress::copying(int pass, double part) const {
    if (pass < 1 || pass > sizes_.size())
        return pass < 1 ? 0 : 100;
    const auto copied = static_cast<qint64>(std::clamp(part, 0.0, 1.0) * sizes_[pass - 1]);
    return percent(doneBefore_[pass - 1] + copied, pass - 1);
}

int JoinProgress::afterCopy(int pass, double merged) const {
    if (pass < 1 || pass > sizes_.size())
        return atStart(pass);
    const qint64 size = sizes_[pass - 1];
    const double part = std::clamp(merged, 0.0, 1.0);
    const qint64 mergedBytes = pass == 1 ? 0 : static_cast<qint64>(part * size);
    return percent(doneBefore_[pass - 1] + size + mergedBytes, pass);
}

double MergeWatch::part(qint64 running, std::optional<qint64> result) {
    if (input_ <= 0)
        return 0;
    if (result && !fresh_)
        fresh_ = *result < before_;
    qint64 grown = running;
    double anew = 0;
    if (result && *fresh_)
        anew = static_cast<double>(*result) / static_cast<double>(before_ + input_);
    else if (result)
        grown = std::max(grown, *result);
    const double inPlace = static_cast<double>(grown - before_) / input_;
    return std::clamp(std::max(inPlace, anew), 0.0, 1.0);
}

} // namespace tl
