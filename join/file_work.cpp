/*
 * Runs the given work on its own thread, posting progress back as queued signals, then emits done
 * with the work's result; destruction asks the work to stop and waits.
 */
#include "join/file_work.h"

namespace tl {

FileWork::FileWork(std::function<bool(const KeepCopying&)> work) {
    const KeepCopying keepCopying = [this](qint64 copied) {
        // Told on this object's own thread, where the run listens.
        QMetaObject::invokeMethod(
            this, [this, copied] { emit progressed(copied); }, Qt::QueuedConnection);
        return !stopped_;
    };
    thread_.reset(QThread::create(
        [this, work = std::move(work), keepCopying] { succeeded_ = work(keepCopying); }));
    connect(thread_.get(), &QThread::finished, this, [this] { emit done(succeeded_); });
    thread_->start();
}

FileWork::~FileWork() {
    stopped_ = true;
    // Waiting keeps the thread from writing succeeded_ or calling back into this object after it
    // is gone.
    thread_->wait();
}

} // namespace tl
