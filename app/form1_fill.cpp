// The ways of filling the list: the open-file dialog, every file of a folder tree, drops
// from the file manager and the sample files.
#include "app/form1.h"
#include "filelist/add_folder_tree.h"
#include "filelist/browse_for_folder.h"
#include "fsutil/exists.h"
#include "fsutil/path.h"
#include "platform/dropped_files.h"
#include "samples/load_sample_files.h"
#include "shell/application_title.h"
#include "shell/error_trap.h"
#include "shell/settings.h"

#include <QDir>
#include <QFileInfo>

namespace tl {

namespace {
// The longest result the open-file dialog may give, in characters.
constexpr int kMaxFileSize = 30000;
} // namespace

void Form1::connectFill() {
    connect(PushButton1, &QPushButton::clicked, this, [this] { PushButton1_Click(); });
    connect(PushButton4, &QPushButton::clicked, this, [this] { PushButton4_Click(); });
    connect(PushButton11, &QPushButton::clicked, this, [this] { PushButton11_Click(); });
    connect(ListView1, &FileListView::dragOver, this,
            [this](const QMimeData& dragged, Qt::DropAction& effect) {
                ListView1_OLEDragOver(dragged, effect);
            });
    connect(ListView1, &FileListView::dropped, this,
            [this](const QMimeData& dropped) { ListView1_OLEDragDrop(dropped); });
}

// "Add FLV File(s)": the files picked in the open-file dialog, in the dialog's order.
void Form1::PushButton1_Click() {
    ErrorTrap trap(platform_, HandlerLocation("PushButton1_Click"));
    bool tooMany = false;
    trap.setFilter([&](const RuntimeError& error, int) {
        if (error.number() != err::kFileNameBufferTooSmall)
            return false;
        platform_.messageBox(QStringLiteral("You've selected too many files to add.\r\rPlease "
                                            "try adding via the \"Add All\" button."),
                             ApplicationTitle(), MessageStyle::Ok);
        tooMany = true;
        return true;
    });

    // The dialog is set up afresh for every showing.
    OpenFileRequest request;
    QString fileName;
    trap.step(108, [&] {
        request.title = QStringLiteral("Add File(s) - Hold Ctrl to select multiple files");
    });
    trap.step(110, [&] { request.filter = QStringLiteral("FLV Files (*.flv)|*.flv"); });
    request.maxFileSize = kMaxFileSize;
    trap.step(112, [&] { fileName = platform_.showOpen(this, request); });
    if (tooMany || fileName.isEmpty())
        return;

    // One file comes as its full path; several as the folder, then each name behind a NUL.
    QStringList parts;
    trap.step(116, [&] { parts = fileName.split(QChar(u'\0')); });
    if (parts.size() == 1) {
        trap.step(122, [&] { ListView1->items().add(parts.front()); });
        return;
    }
    for (qsizetype i = 1; i < parts.size(); ++i) {
        QString path;
        trap.step(136, [&] { path = parts.front() + kPathSeparator + parts[i]; });
        // A drive's root already ends in a separator.
        trap.step(138, [&] { path = RemoveDoubleBackslashes(path); });
        trap.step(140, [&] { ListView1->items().add(path); });
    }
}

// "Add All FLV Files In Folder": every file with the chosen extension in a folder tree.
void Form1::PushButton4_Click() {
    ErrorTrap trap(platform_, HandlerLocation("PushButton4_Click"));

    QString extension;
    trap.step(100, [&] {
        extension = platform_.inputBox(
            QStringLiteral("Enter file extension to load:\r\r(* for all files, txt for all txt "
                           "files, doc for all doc files, etc.)"),
            ApplicationTitle(), settings::Read(QStringLiteral("Extension"), QStringLiteral("flv")));
        // Kept even when the folder dialog is cancelled next.
        if (!extension.isEmpty())
            settings::Write(QStringLiteral("Extension"), extension);
    });
    if (extension.isEmpty())
        return;

    QString folder;
    trap.step(104, [&] {
        folder = BrowseForFolder(platform_, this, QStringLiteral("Please select folder:"),
                                 settings::Read(QStringLiteral("LastFolder"), {}));
    });
    if (folder.isEmpty())
        return;
    trap.step(334, [&] { settings::Write(QStringLiteral("LastFolder"), folder); });

    trap.step(112, [&] { mousePointer_.set(MousePointer::kHourglass); });
    // The extension is used as typed: "*" gives "*.*", ".flv" gives "*..flv".
    AddFilesOfFolderTree(platform_, trap, ListView1->items(), folder,
                         QStringLiteral("*.") + extension);
    trap.step(136, [&] { mousePointer_.set(MousePointer::kDefault); });
}

void Form1::ListView1_OLEDragOver(const QMimeData& dragged, Qt::DropAction& effect) {
    if (!OffersFileList(dragged))
        effect = Qt::IgnoreAction;
}

void Form1::ListView1_OLEDragDrop(const QMimeData& dropped) {
    addFilesAndFolders(DroppedFiles(dropped));
}

void Form1::AddArguments(const QStringList& arguments) {
    QStringList paths;
    for (const QString& argument : arguments)
        paths.append(QDir::toNativeSeparators(QFileInfo(argument).absoluteFilePath()));
    addFilesAndFolders(paths);
}

void Form1::addFilesAndFolders(const QStringList& paths) {
    // No error report of its own: whatever fails costs only the file or folder it happened
    // on (the folder walk still reports its own failures).
    ErrorTrap silent(platform_, {});
    silent.setFilter([](const RuntimeError&, int) { return true; });

    for (const QString& path : paths) {
        if (FolderExists(path))
            AddFilesOfFolderTree(platform_, silent, ListView1->items(), path,
                                 QStringLiteral("*.*"));
        else if (PathExists(path)) // one that vanished since it was named is skipped
            ListView1->items().add(path);
    }
}

// "Load Sample/Example Files".
void Form1::PushButton11_Click() {
    ErrorTrap trap(platform_, HandlerLocation("PushButton11_Click"));
    trap.step(100, [&] { LoadSampleFiles(platform_, ListView1->items(), applicationFolder_); });
}

} // namespace tl
