#pragma once

#include "app/progress_bar.h"
#include "filelist/file_list_view.h"
#include "platform/mouse_pointer.h"
#include "platform/platform.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

namespace tl {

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

    // Joining (form1_join.cpp): "Start Joining" and the output folder's "...".
    void PushButton2_Click();
    void PushButton3_Click();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createControls();
    void Text1_Change();

    // Joining (form1_join.cpp).
    void connectJoin();
    bool JoinRunning = false; // refuses a second "Start Joining" while a run goes on

    Platform& platform_;
    QString applicationFolder_;
    MousePointer mousePointer_;
};

} // namespace tl
