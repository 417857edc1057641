#pragma once

#include "app/progress_bar.h"
#include "filelist/file_list_view.h"
#include "join/join_job.h"
#include "os/platform.h"
#include "platform/mouse_pointer.h"
#include "shell/error_trap.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QPushButton>
#include <QWidget>

class QMimeData;

namespace tl {

// The location text that the error report gives for a failure in one of the window's handlers.
QString HandlerLocation(const char* handler);

// The program's one window. The controls keep the names the rest of the program knows
// them by; each user action is one handler named after its control and event.
class Form1 : public QWidget {
public:
    // applicationFolder: the folder of the program and the files beside it, without a
    // trailing separator.
    Form1(Platform& platform, QString applicationFolder, QWidget* parent = nullptr);

    // Start-up: appearance, pointer, sample list, caption, the list's column and the
    // output folder, each step under the error trap.
    void Form_Load();

    Platform& platform() { return platform_; }
    const QString& applicationFolder() const { return applicationFolder_; }
    MousePointer& mousePointer() { return mousePointer_; }

    // Converts the window's design unit (1440 per inch) into pixels for this screen.
    int twips(int value) const;

    FileListView* ListView1;
    QGroupBox* Frame1;
    QLineEdit* Text1;
    QPushButton* PushButton3;  // "..."
    QPushButton* PushButton1;  // "Add FLV File(s)"
    QPushButton* PushButton4;  // "Add All FLV Files In Folder"
    QPushButton* PushButton5;  // "Move Up"
    QPushButton* PushButton6;  // "Move Down"
    QPushButton* PushButton10; // "Clear List"
    QPushButton* PushButton11; // "Load Sample/Example Files"
    QPushButton* PushButton2;  // "Start Joining"
    ProgressBar* ProgressBar1;

    // The handlers of the user's actions, one file per area.

    // Joining (form1_join.cpp): "Start Joining" and the output folder's "...".
    void PushButton2_Click();
    void PushButton3_Click();
    // Whether a run of "Start Joining" goes on: a further press does nothing meanwhile. It keeps
    // the name the join run is known by everywhere it is described, hence unlike the members
    // around it.
    bool JoinRunning() const { return join_.running(); }

    // Editing the list, dragging rows and the pointer rules (form1_edit.cpp).
    void PushButton5_Click();  // "Move Up"
    void PushButton6_Click();  // "Move Down"
    void PushButton10_Click(); // "Clear List"
    void ListView1_KeyDown(int key, Qt::KeyboardModifiers shift);
    void ListView1_DblClick();
    void ListView1_ItemClick();
    void ListView1_MouseDown();
    void ListView1_MouseMove(const QPoint& position);
    void ListView1_MouseUp();
    // The eight push buttons share one rule.
    void PushButton_MouseMove();
    void Form_MouseMove();
    void Frame1_MouseMove();

    // Filling the list: the open-file dialog, a folder tree, drops from the file manager
    // and the sample files (form1_fill.cpp).
    void PushButton1_Click();  // "Add FLV File(s)"
    void PushButton4_Click();  // "Add All FLV Files In Folder"
    void PushButton11_Click(); // "Load Sample/Example Files"
    void ListView1_OLEDragOver(const QMimeData& dragged, Qt::DropAction& effect);
    void ListView1_OLEDragDrop(const QMimeData& dropped);
    // The files and folders named on the command line ("Open with" in a file manager), taken
    // as a drop of the same entries; relative names count from the current folder.
    void AddArguments(const QStringList& arguments);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createControls();
    void connectJoin();
    void connectEdit();
    void connectFill();
    void Text1_Change();
    // Moves the selected row one place up (offset -1) or down (+1), under the trap of
    // the button's handler.
    void moveSelectedRow(const QString& location, int offset);
    void removeSelectedRow();
    // Files become rows as they are; folders add every file of their tree.
    void addFilesAndFolders(const QStringList& paths);

    Platform& platform_;
    QString applicationFolder_;
    MousePointer mousePointer_;

    // "Start Joining": its error trap and its runs.
    ErrorTrap joinTrap_;
    JoinJob join_;
    // True from a button press in the list until the next release there.
    bool dragFlag_ = false;
    // The row that holds the dragged file; goes stale when that row leaves the list.
    QPersistentModelIndex dragRow_;
};

} // namespace tl
