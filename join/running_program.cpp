#include "join/running_program.h"

#include "os/shell_execute.h"
#include "os/system_text.h"

namespace tl {
namespace {

// How long a program asked to end may take to clean up before it is ended by force.
constexpr int kStopGraceMs = 5000;
// How often a stop asks again, and looks whether the programs have gone.
constexpr int kStopRepeatMs = 50;

} // namespace

RunningProgram::RunningProgram(std::unique_ptr<QProcess> process, Stop stop)
    : process_(std::move(process)), stopStyle_(stop) {
    connect(process_.get(), &QProcess::readyReadStandardError, this,
            [this] { readErrorOutput(false); });
    connect(process_.get(), &QProcess::readyReadStandardOutput, this,
            [this] { standardOutput_ += process_->readAllStandardOutput(); });
    connect(process_.get(), &QProcess::finished, this, [this] { finished(); });
    // A program that is asked to end may not listen yet when it has only just started, so the
    // request is repeated until it ends. Past the grace time the tree is ended by force.
    connect(&ask_, &QTimer::timeout, this, [this] {
        if (process_->state() == QProcess::NotRunning) {
            finished();
            return;
        }
        endTree();
    });
    // One that could not start has ended already; its caller hears so once it listens.
    if (process_->state() == QProcess::NotRunning)
        QTimer::singleShot(0, this, [this] { finished(); });
}

RunningProgram::~RunningProgram() {
    if (process_->state() == QProcess::NotRunning)
        return;
    disconnect(process_.get(), nullptr, this, nullptr);
    EndProgramTree(*process_, EndStyle::Forced);
    process_->kill();
    process_->waitForFinished(-1);
}

void RunningProgram::stop() {
    if (stopped_ || ended_)
        return;
    stopped_ = true;
    sinceStop_.start();
    endTree();
    ask_.start(kStopRepeatMs);
}

void RunningProgram::endTree() {
    if (stopStyle_ == Stop::AtOnce) {
        process_->kill();
        return;
    }
    EndProgramTree(*process_, EndStyle::Asked);
    if (sinceStop_.hasExpired(kStopGraceMs))
        EndProgramTree(*process_, EndStyle::Forced);
}

int RunningProgram::exitStatus() const {
    return process_->exitStatus() == QProcess::NormalExit &&
                   process_->error() != QProcess::FailedToStart
               ? process_->exitCode()
               : -1;
}

void RunningProgram::readErrorOutput(bool toTheEnd) {
    partialLine_ += process_->readAllStandardError();
    qsizetype start = 0;
    for (qsizetype end; (end = partialLine_.indexOf('\n', start)) >= 0; start = end + 1) {
        QByteArray line = partialLine_.mid(start, end - start);
        if (line.endsWith('\r'))
            line.chop(1);
        // The joiner writes UTF-8; the command interpreter's own messages come in the system's
        // code page.
        emit errorLine(FromUtf8OrSystem(line));
    }
    partialLine_.remove(0, start);
    if (toTheEnd && !partialLine_.isEmpty()) {
        emit errorLine(FromUtf8OrSystem(partialLine_));
        partialLine_.clear();
    }
}

// The script has ended; the programs it started may not have, after a stop that ended them by
// force or a script that left one behind. Until they have, they may still hold their files.
void RunningProgram::finished() {
    if (ended_)
        return;
    readErrorOutput(true);
    standardOutput_ += process_->readAllStandardOutput();
    if (stopStyle_ == Stop::Tree && !ProgramTreeEnded(*process_)) {
        // Programs that outlive the script are ended as a stop ends them.
        if (!sinceStop_.isValid())
            sinceStop_.start();
        if (!ask_.isActive())
            ask_.start(kStopRepeatMs);
        endTree();
        return;
    }
    ask_.stop();
    ended_ = true;
    emit ended();
}

} // namespace tl
