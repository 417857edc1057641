#pragma once

#include "join/file_work.h"
#include "join/join_messages.h"
#include "join/join_progress.h"
#include "join/running_program.h"
#include "join/working_files.h"
#include "shell/error_trap.h"

#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <memory>
#include <optional>

namespace tl {

// What a join run asks the user on the way; the window answers through JoinJob::answer.
enum class JoinQuestion {
    Stop,    // "Stop joining?", after Escape or closing the window
    Replace, // the output folder holds a joined.flv already
};

// One run of "Start Joining" at a time, from its checks to one of its ends, without widgets: the
// window starts it, shows what it says (progress, caption, pointer, messages, questions) and
// answers its questions. Each step carries the line that the error report shows.
//
// The inputs are joined pairwise by the merge script: the running result `1.flv` and the next
// input `2.flv` become `merge.flv`, which is the next running result. The run never waits in a
// loop of its own: each step starts the next piece of work (the joiner's check, a copy on a
// thread of its own, the merge script) and the run goes on when that work says it has ended, so
// the window's event loop keeps turning throughout. A step that cannot give the next one what it
// needs (a copy that did not arrive, a script that could not start or did not join) stops the run
// with a message, so a run never waits forever and never ends in "Done." without its joined
// file. A run that stops, on a failure or on the user's request, takes its working copies with
// it, and the part files of its joiner: they can be gigabytes.
//
// A run holds the working folder for itself: a second run that finds it taken, by another window
// or another copy of the program, is refused before it changes anything.
class JoinJob : public QObject {
    Q_OBJECT
public:
    // `trap`: the error trap of the handler that starts runs. `applicationFolder`: the folder of
    // the merge script and the joiner, without a trailing separator.
    JoinJob(ErrorTrap& trap, QString applicationFolder);
    ~JoinJob() override;

    // Starts a run that joins `rows`, top to bottom, into joined.flv in `outputFolder`. Does
    // nothing while a run goes on.
    void start(const QStringList& rows, const QString& outputFolder);
    bool running() const { return running_; }

    // The user wants the run to stop: asks "Stop joining?" unless there is nothing to stop or the
    // question is open already. `thenClose`: the window is to close once the run has stopped.
    void requestStop(bool thenClose);
    // The user's answer to a question the run asked.
    void answer(JoinQuestion question, bool yes);
    // The window asked to close, and is to once the run has ended.
    bool closeRequested() const { return closeRequested_; }

signals:
    // The bar's value, 0 to 100; it only goes back to 0 at the end.
    void progressed(int percent);
    void captionChanged(const QString& caption);
    // The hourglass: on while the run keeps the list to itself.
    void busyChanged(bool busy);
    // What the joiner's check found in one listed file.
    void checked(const QString& row, const QString& details);
    // A Yes/No question; the run waits for its answer.
    void asked(JoinQuestion question, const QString& text);
    // A message with OK; `details`, when not empty, for "Show Details...".
    void said(const QString& text, const QString& details);
    // The run has ended, whichever way.
    void ended();

private:
    bool takeWorkingFolder();
    void beginCheck();
    void checkEnded();
    void askToReplace();
    void firstPass();
    void beginPass(int pass);
    void placeInput();
    void copy(int line, const QString& workingFile);
    void copied(bool placed);
    void startScript();
    void scriptSaid(const QString& line);
    void scriptEnded();
    void lookAtMerge();
    void endPass();
    void moveResult();
    void stop(const QString& message);
    void showIdle();
    void show(int percent);
    void say(const QString& text);
    void finish();
    // Goes on with `step` once the event loop has turned.
    void next(void (JoinJob::*step)());

    ErrorTrap& trap_;
    const QString applicationFolder_;

    bool running_ = false;
    // The user's wish to stop: asked, and then answered Yes.
    bool askingToStop_ = false;
    bool closeOnStop_ = false;
    bool stopRequested_ = false;
    bool closeRequested_ = false;

    std::optional<WorkingFiles> files_;
    std::unique_ptr<QLockFile> lock_;
    QString outputPath_;
    QStringList rows_;
    QList<qint64> sizes_;
    int count_ = 0;
    int pass_ = 0;
    QString input_; // the listed file of the pass
    int copyLine_ = 0;
    QString copyTarget_;
    JoinProgress progress_{{}, false};
    int shown_ = 0;
    QList<PassOutput> outputs_;
    std::optional<PassOutput> output_; // of the pass whose script runs
    std::optional<MergeWatch> watch_;
    QStringList partFiles_; // the joiner's, as it named them

    // The work under way, if any.
    std::unique_ptr<RunningProgram> check_;
    std::unique_ptr<RunningProgram> script_;
    std::unique_ptr<FileWork> work_;
    QTimer checkLimit_;
    QTimer mergeWatch_;
};

} // namespace tl
