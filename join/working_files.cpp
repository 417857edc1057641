#include "join/working_files.h"

#include "fsutil/exists.h"
#include "fsutil/path.h"
#include "platform/runtime_error.h"
#include "platform/shell_execute.h"

#include <QFile>

namespace tl {

WorkingFiles::WorkingFiles(const QString& applicationFolder)
    : folder(applicationFolder + kPathSeparator), first(folder + QLatin1String("1.flv")),
      second(folder + QLatin1String("2.flv")), merged(folder + QLatin1String("merge.flv")),
      marker(folder + QLatin1String("temp.flv")),
      script(folder + QLatin1String("Merge") + QLatin1String(kScriptSuffix)) {}

void RenameFile(const QString& from, const QString& to) {
    if (!FileExists(from))
        throw RuntimeError(err::kFileNotFound);
    if (PathExists(to))
        throw RuntimeError(err::kFileAlreadyExists);
    if (!QFile::rename(from, to))
        throw RuntimeError(err::kPathFileAccess);
}

} // namespace tl
