#include "join/working_files.h"

#include "fsutil/exists.h"
#include "fsutil/path.h"
#include "join/list_check.h"
#include "os/runtime_error.h"
#include "os/shell_execute.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace tl {

namespace {

// The file that an installation puts into its application folder (packaging/installed).
constexpr auto kInstallationMark = "installed";

// Permission bits do not tell: root may write anywhere, and Windows decides by access lists.
// Only a file that really comes into existence does.
bool CanCreateFilesIn(const QString& folder) {
    QTemporaryFile probe(folder + kPathSeparator + QLatin1String("write-test-XXXXXX"));
    return probe.open();
}

} // namespace

WorkingFiles::WorkingFiles(const QString& applicationFolder, const QString& workingFolder)
    : folder(workingFolder + kPathSeparator), first(folder + QLatin1String("1.flv")),
      second(folder + QLatin1String("2.flv")), merged(folder + QLatin1String("merge.flv")),
      marker(folder + QLatin1String("temp.flv")),
      script(applicationFolder + kPathSeparator + QLatin1String("Merge") +
             QLatin1String(kScriptSuffix)),
      joiner(JoinerPath(applicationFolder)) {}

QString WorkingFolder(const QString& applicationFolder) {
    const bool installed =
        FileExists(applicationFolder + kPathSeparator + QLatin1String(kInstallationMark));
    if (!installed && CanCreateFilesIn(applicationFolder))
        return applicationFolder;
    // The generic location plus a fixed name gives the same folder whatever the program file
    // is called: ~/.local/share/Tessellink, or on Windows the user's local application data.
    const QString own = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                        QLatin1String("/Tessellink");
    QDir().mkpath(own);
    return QDir::toNativeSeparators(own);
}

void RenameFile(const QString& from, const QString& to) {
    if (!FileExists(from))
        throw RuntimeError(err::kFileNotFound);
    if (PathExists(to))
        throw RuntimeError(err::kFileAlreadyExists);
    if (!QFile::rename(from, to))
        throw RuntimeError(err::kPathFileAccess);
}

} // namespace tl
