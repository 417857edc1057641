#include "join/join_job.h"

#include "fsutil/exists.h"
#include "fsutil/file_ops.h"
#include "fsutil/path.h"
#include "join/joiner_protocol.h"
#include "join/list_check.h"
#include "join/process_launcher.h"
#include "os/program_run.h"
#include "tools/protocol.h"

#include <QFileInfo>
#include <QProcessEnvironment>

namespace tl {
namespace {

const QString kIdleCaption = QStringLiteral("Progress Bar");

// A check reads headers only: a list of a few files takes well under a second. One that takes far
// longer is given up, and the run goes on as it would without the joiner.
constexpr int kCheckLimitMs = 60000;
// How often the bar follows the working files while a merge script runs that does not say how
// far it has got.
constexpr int kMergeWatchMs = 200;

// The steps of a run hand over to each other through the event loop, which is the yield between
// them; a deletion of a working file needs no yield of its own.
const Yield kNoYield = [] {};

qint64 SizeOf(const QString& path) {
    return QFileInfo(path).size();
}

QString OutputPathIn(const QString& folder) {
    return RemoveDoubleBackslashes(folder + kPathSeparator + QLatin1String("joined.flv"));
}

// The joiner, through whatever the merge script, writes its lines for programs.
QProcessEnvironment SpeakingToUs() {
    QProcessEnvironment variables;
    variables.insert(QLatin1String(tools::kProtocolVariable),
                     QString::fromLatin1(tools::kProtocolVersion));
    return variables;
}

// Lets go of work that has ended, from inside its own signal; the job, its parent, still owns
// it until then.
template <class Work> void Release(std::unique_ptr<Work>& work) {
    if (work)
        work.release()->deleteLater();
}

} // namespace

JoinJob::JoinJob(ErrorTrap& trap, QString applicationFolder)
    : trap_(trap), applicationFolder_(std::move(applicationFolder)) {
    checkLimit_.setSingleShot(true);
    connect(&checkLimit_, &QTimer::timeout, this, [this] {
        if (check_)
            check_->stop();
    });
    connect(&mergeWatch_, &QTimer::timeout, this, [this] { lookAtMerge(); });
}

JoinJob::~JoinJob() = default;

void JoinJob::start(const QStringList& rows, const QString& outputFolder) {
    if (running_)
        return;
    trap_.step(102, [&] { running_ = true; });
    stopRequested_ = closeRequested_ = false;
    outputs_.clear();
    partFiles_.clear();
    rows_ = rows;
    if (!trap_.test(104, [&] { return rows_.size() > 1; })) {
        trap_.step(170, [&] { say(QLatin1String(kTooFewFilesMessage)); });
        return finish();
    }
    if (!trap_.test(106, [&] { return FolderExists(outputFolder); })) {
        trap_.step(168, [&] { say(QLatin1String(kNoOutputFolderMessage)); });
        return finish();
    }
    // Replacing a listed file with the join would destroy one of its own inputs.
    QString listedOutput;
    trap_.step(106, [&] {
        const QString output = OutputPathIn(outputFolder);
        for (const QString& row : rows_) {
            if (listedOutput.isEmpty() && SameFile(row, output))
                listedOutput = row;
        }
    });
    if (!listedOutput.isEmpty()) {
        say(OutputIsListedMessage(listedOutput));
        return finish();
    }
    if (!takeWorkingFolder()) {
        say(QLatin1String(kWorkingFilesInUseMessage));
        return finish();
    }
    trap_.step(108, [&] { RemoveFile(files_->marker, kNoYield); });
    trap_.step(110, [&] { RemoveFile(files_->merged, kNoYield); });
    // What a killed run's joiner left beside them goes too.
    trap_.step(110, [&] { RemovePartFiles(*files_, {}); });
    trap_.step(112, [&] { outputPath_ = OutputPathIn(outputFolder); });
    // Rows added from here on wait for the next run: the rows read now fix the passes, the
    // progress and which pass is the last.
    trap_.step(114, [&] {
        sizes_.clear();
        for (const QString& row : rows_)
            sizes_.append(SizeOf(row));
        count_ = static_cast<int>(rows_.size());
    });
    beginCheck();
}

// The working folder is the run's from here to its end. Another run's lock is left alone, but not
// that of a run that was killed.
bool JoinJob::takeWorkingFolder() {
    bool taken = true;
    trap_.step(106, [&] {
        files_.emplace(applicationFolder_, WorkingFolder(applicationFolder_));
        auto lock = std::make_unique<QLockFile>(files_->lock);
        // However long a run takes, its lock is its own while its program lives.
        lock->setStaleLockTime(0);
        if (lock->tryLock(0))
            lock_ = std::move(lock);
        else
            taken = lock->error() != QLockFile::LockFailedError;
    });
    return taken;
}

// The joiner, when it is there, reads the files' headers first: a list it cannot join is refused
// at once, naming the row, instead of after copying every file above that row.
void JoinJob::beginCheck() {
    std::optional<QStringList> arguments;
    trap_.step(114, [&] { arguments = CheckArguments(applicationFolder_, rows_); });
    progress_ = JoinProgress(sizes_, arguments.has_value());
    if (!arguments)
        return askToReplace();
    // The list commands wait meanwhile, as they do for the rest of the run.
    emit busyChanged(true);
    check_ = std::make_unique<RunningProgram>(
        StartProgram(JoinerPath(applicationFolder_), *arguments, SpeakingToUs()),
        RunningProgram::Stop::AtOnce);
    check_->setParent(this);
    connect(check_.get(), &RunningProgram::errorLine, this, [this](const QString& line) {
        const std::optional<JoinerLine> read = ReadJoinerLine(line);
        if (read && read->kind == JoinerLine::Kind::Progress && read->total > 0)
            show(progress_.checking(static_cast<double>(read->done) / read->total));
    });
    connect(check_.get(), &RunningProgram::ended, this, [this] { checkEnded(); });
    checkLimit_.start(kCheckLimitMs);
}

void JoinJob::checkEnded() {
    checkLimit_.stop();
    emit busyChanged(false);
    const QByteArray answer = check_->standardOutput();
    const int status = check_->exitStatus();
    Release(check_);
    if (stopRequested_)
        return stop(QLatin1String(kStoppedMessage));
    ListCheck check;
    trap_.step(114, [&] {
        check = ReadListCheck(answer, status, rows_);
        for (int i = 0; i < check.details.size(); ++i)
            emit checked(rows_[i], check.details[i]);
    });
    if (check.refusedRow != 0) {
        showIdle();
        say(RefusedRowMessage(check, rows_[check.refusedRow - 1]));
        return finish();
    }
    askToReplace();
}

// The user's earlier result is not replaced unasked.
void JoinJob::askToReplace() {
    if (!trap_.test(114, [&] { return FileExists(outputPath_); }))
        return next(&JoinJob::firstPass);
    emit asked(JoinQuestion::Replace, QLatin1String(kReplaceQuestion));
}

void JoinJob::answer(JoinQuestion question, bool yes) {
    if (question == JoinQuestion::Stop) {
        askingToStop_ = false;
        // The run may have ended while the question was open: then there is nothing to stop.
        if (!yes || !running_ || stopRequested_)
            return;
        stopRequested_ = true;
        closeRequested_ = closeOnStop_;
        // The work under way ends and says so; between two steps, the next one stops.
        if (check_)
            check_->stop();
        if (script_)
            script_->stop();
        if (work_)
            work_->stop();
        return;
    }
    if (yes)
        return next(&JoinJob::firstPass);
    showIdle();
    finish();
}

void JoinJob::requestStop(bool thenClose) {
    if (!running_ || stopRequested_ || askingToStop_)
        return;
    askingToStop_ = true;
    closeOnStop_ = thenClose;
    emit asked(JoinQuestion::Stop, QLatin1String(kStopQuestion));
}

void JoinJob::firstPass() {
    beginPass(1);
}

void JoinJob::beginPass(int pass) {
    pass_ = pass;
    if (stopRequested_)
        return stop(QLatin1String(kStoppedMessage));
    trap_.step(116, [&] { input_ = rows_[pass - 1]; });
    trap_.step(118, [&] { show(progress_.atStart(pass)); });
    trap_.step(120,
               [&] { emit captionChanged(QLatin1String("Processing: ") + FileNameOf(input_)); });
    trap_.step(122, [&] { next(&JoinJob::placeInput); });
}

// Pass 1 places the first input as the running result, every later pass the next input beside
// it.
void JoinJob::placeInput() {
    if (stopRequested_)
        return stop(QLatin1String(kStoppedMessage));
    if (trap_.test(124, [&] { return pass_ == 1; }))
        return copy(126, files_->first);
    trap_.step(132, [&] { RemoveFile(files_->merged, kNoYield); });
    // The script's sign of success must be its own from this pass, not left from the last.
    trap_.step(132, [&] { RemoveFile(files_->marker, kNoYield); });
    copy(134, files_->second);
}

// The copy is complete when CopyFileTo returns; a copy that did not arrive never will.
void JoinJob::copy(int line, const QString& workingFile) {
    copyLine_ = line;
    copyTarget_ = workingFile;
    trap_.step(line, [&] {
        work_ = std::make_unique<FileWork>(
            [input = input_, workingFile](const KeepCopying& keepCopying) {
                return CopyFileTo(input, workingFile, CopyDurability::Cached, keepCopying);
            });
    });
    if (!work_)
        return copied(false);
    work_->setParent(this);
    connect(work_.get(), &FileWork::progressed, this, [this](qint64 bytes) {
        const qint64 size = sizes_[pass_ - 1];
        show(progress_.copying(pass_, size > 0 ? static_cast<double>(bytes) / size : 1));
    });
    connect(work_.get(), &FileWork::done, this, [this](bool placed) { copied(placed); });
}

void JoinJob::copied(bool placed) {
    Release(work_);
    if (stopRequested_)
        return stop(QLatin1String(kStoppedMessage));
    if (!placed)
        return stop(CopyFailedMessage(input_, copyTarget_));
    trap_.step(copyLine_, [&] { show(progress_.afterCopy(pass_)); });
    if (pass_ == 1)
        return endPass();
    startScript();
}

void JoinJob::startScript() {
    output_.emplace(pass_);
    watch_.emplace(SizeOf(files_->first), sizes_[pass_ - 1]);
    Launch launch;
    trap_.step(140, [&] {
        int style = kHiddenWindow;
        QProcessEnvironment variables = SpeakingToUs();
        variables.insert(QLatin1String(kJoinerVariable), files_->joiner);
        launch = RunAndWait(QLatin1Char('"') + files_->script + QLatin1Char('"'), style,
                            files_->folder, variables);
    });
    if (launch.error)
        return stop(ScriptNotStartedMessage(files_->script, *launch.error));
    // The step failed, and the trap has said why.
    if (!launch.program)
        return stop(MergeFailedMessage(input_, *output_));
    script_ = std::move(launch.program);
    script_->setParent(this);
    connect(script_.get(), &RunningProgram::errorLine, this,
            [this](const QString& line) { scriptSaid(line); });
    connect(script_.get(), &RunningProgram::ended, this, [this] { scriptEnded(); });
    mergeWatch_.start(kMergeWatchMs);
}

// The joiner's lines tell how far the merge has got, what it worked around and why it failed;
// the script's own lines are kept as they are.
void JoinJob::scriptSaid(const QString& line) {
    const std::optional<JoinerLine> read = ReadJoinerLine(line);
    if (!read) {
        output_->addPlain(line);
        return;
    }
    output_->heard(*read);
    if (read->kind == JoinerLine::Kind::Progress && read->total > 0)
        show(progress_.afterCopy(pass_, static_cast<double>(read->done) / read->total));
    else if (read->kind == JoinerLine::Kind::PartFile)
        partFiles_.append(read->path);
}

// A script that does not say how far it has got is followed by the sizes of the working files.
void JoinJob::lookAtMerge() {
    if (!output_ || output_->spoke())
        return;
    const QFileInfo result(files_->merged);
    const std::optional<qint64> resultSize =
        result.exists() ? std::optional<qint64>(result.size()) : std::nullopt;
    show(progress_.afterCopy(pass_, watch_->part(SizeOf(files_->first), resultSize)));
}

void JoinJob::scriptEnded() {
    mergeWatch_.stop();
    output_->status = script_->exitStatus();
    Release(script_);
    if (stopRequested_)
        return stop(QLatin1String(kStoppedMessage));
    if (!trap_.test(142, [&] { return FileExists(files_->marker); })) {
        output_->failed = true;
        outputs_.append(*output_);
        return stop(MergeFailedMessage(input_, *output_));
    }
    outputs_.append(*output_);
    output_.reset();
    trap_.step(146, [&] { RemoveFile(files_->first, kNoYield); });
    trap_.step(148, [&] { RemoveFile(files_->second, kNoYield); });
    if (trap_.test(150, [&] { return pass_ < count_; }))
        trap_.step(152, [&] { RenameFile(files_->merged, files_->first); });
    trap_.step(152, [&] { show(progress_.afterCopy(pass_, 1)); });
    endPass();
}

void JoinJob::endPass() {
    trap_.step(154, [&] { emit busyChanged(true); });
    if (pass_ < count_)
        return beginPass(pass_ + 1);
    moveResult();
}

// The result takes its place in the output folder without a second full copy, and the working
// folder keeps none. Once it is there the run is done, whatever the user asked meanwhile.
void JoinJob::moveResult() {
    trap_.step(158, [&] {
        work_ =
            std::make_unique<FileWork>([from = files_->merged, to = outputPath_](
                                           const KeepCopying&) { return MoveFileTo(from, to); });
    });
    if (!work_)
        return stop(OutputFailedMessage(outputPath_));
    work_->setParent(this);
    connect(work_.get(), &FileWork::done, this, [this](bool written) {
        Release(work_);
        if (!written)
            return stop(OutputFailedMessage(outputPath_));
        showIdle();
        trap_.step(166, [&] { say(QLatin1String(kDoneMessage)); });
        finish();
    });
}

// Ends the run early with `message`, leaving no working copy behind. Every program of the run
// has ended by now, so nothing holds the files. The bar is idle before the message shows, so
// that nothing on the window reads like success behind it.
void JoinJob::stop(const QString& message) {
    trap_.step(146, [&] { RemoveFile(files_->first, kNoYield); });
    trap_.step(148, [&] { RemoveFile(files_->second, kNoYield); });
    trap_.step(110, [&] { RemoveFile(files_->merged, kNoYield); });
    trap_.step(110, [&] { RemovePartFiles(*files_, partFiles_); });
    showIdle();
    say(message);
    finish();
}

void JoinJob::showIdle() {
    trap_.step(160, [&] { emit busyChanged(false); });
    trap_.step(162, [&] {
        shown_ = 0;
        emit progressed(0);
    });
    trap_.step(164, [&] { emit captionChanged(kIdleCaption); });
}

// The bar moves only forward while a run goes on: one source of progress (a copy's, the joiner's,
// the working files' sizes) may lag behind another.
void JoinJob::show(int percent) {
    if (percent <= shown_)
        return;
    shown_ = percent;
    emit progressed(percent);
}

// What the merge script said on the way is folded into the message's details.
void JoinJob::say(const QString& text) {
    emit said(text, files_ ? JoinDetails(rows_, outputs_, files_->script) : QString());
}

void JoinJob::finish() {
    lock_.reset();
    files_.reset();
    output_.reset();
    pass_ = 0;
    trap_.step(172, [&] { running_ = false; });
    emit ended();
}

void JoinJob::next(void (JoinJob::*step)()) {
    QTimer::singleShot(0, this, step);
}

} // namespace tl
