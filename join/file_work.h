#pragma once

#include "os/file_copy.h"

#include <QObject>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>

namespace tl {

// A copy or move of a large file, done on a thread of its own: the window's event loop keeps
// turning however long it takes, and whether or not the system reports how far it has got.
class FileWork : public QObject {
    Q_OBJECT
public:
    // Starts `work` at once. It is given a KeepCopying that reports how far it has got and says no
    // once the work is stopped, and returns whether it succeeded.
    explicit FileWork(std::function<bool(const KeepCopying&)> work);
    // Waits for the work to end.
    ~FileWork() override;

    // Ends a copy where it stands, as far as the system lets it; `done` follows.
    void stop() { stopped_ = true; }

signals:
    void progressed(qint64 bytes);
    void done(bool succeeded);

private:
    std::atomic<bool> stopped_ = false;
    bool succeeded_ = false;
    std::unique_ptr<QThread> thread_;
};

} // namespace tl
