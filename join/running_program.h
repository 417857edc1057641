#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTimer>
#include <memory>

namespace tl {

// A program the join run has started, and waits for without blocking: what it writes to its
// error output comes line by line as it is written, its standard output is kept whole, and its
// end is signalled once it and every program it started have ended. Only the window's event loop
// turns meanwhile.
class RunningProgram : public QObject {
    Q_OBJECT
public:
    // How a stop ends the program.
    enum class Stop {
        // A script and its programs (see ShellExecuteOpen): they are asked to end and may clean up
        // first; what is still running after a grace time is ended by force.
        Tree,
        // A program that writes nothing worth keeping: ended at once.
        AtOnce,
    };

    // Takes over `process`, which has started; its output is read from now on.
    RunningProgram(std::unique_ptr<QProcess> process, Stop stop);
    // A program still running is ended by force.
    ~RunningProgram() override;

    // Ends the program before its time; `ended` follows. Only the first request counts: asking
    // again would cut the program's cleaning up short.
    void stop();

    // Once it has ended: its exit status, -1 when it did not end by itself (killed, crashed).
    int exitStatus() const;
    const QByteArray& standardOutput() const { return standardOutput_; }

signals:
    // One line of its error output, without the line's end; a last line without one comes at the
    // end.
    void errorLine(const QString& line);
    // It and every program it started have ended.
    void ended();

private:
    void readErrorOutput(bool toTheEnd);
    void finished();
    void endTree();

    std::unique_ptr<QProcess> process_;
    Stop stopStyle_;
    QByteArray partialLine_;
    QByteArray standardOutput_;
    bool stopped_ = false;
    bool ended_ = false;
    QElapsedTimer sinceStop_;
    // While a stop waits for the program, or for the programs it started, to end.
    QTimer ask_;
};

} // namespace tl
