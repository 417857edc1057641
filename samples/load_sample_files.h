#pragma once

#include "filelist/file_list_model.h"
#include "os/platform.h"

#include <QString>

namespace tl {

// Whether a row of the list holds exactly this text (case-sensitive).
bool IsAlreadyListed(const FileListModel& list, const QString& text);

// What the user is told when Yes cannot open the samples folder.
QString SamplesFolderNotOpenedMessage(const QString& folder);

// Appends the sample files recorded under "Snapshot" that still exist and are not listed
// yet, then asks whether to open the samples folder and opens it on Yes, or says where it is
// when it cannot be opened. When none of the recorded files exists any more, the files of the
// application folder's samples folder are recorded again first and appended in their place. The
// question comes on every call, also when nothing was added. Failures (of the settings store)
// travel to the caller's trap.
void LoadSampleFiles(Platform& platform, FileListModel& list, const QString& applicationFolder);

} // namespace tl
