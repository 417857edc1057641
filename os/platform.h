#pragma once

// The platform layer is the one place that talks to the operating system: the dialogs and
// message boxes below, the shell, the pointer (in platform/), and the file-system calls that
// differ from one system to the next (file attributes, folder listings that show hidden and
// system entries, the system's file copy and the flush to disk, the launch of scripts and
// programs; in os/, with this interface). Where the systems differ, each has its own code there and
// nowhere else.
//
// Plain file access that Qt or the standard library gives alike on every system (opening,
// reading and writing a file, renaming it, asking whether a path is a file or a folder, its
// canonical path) needs no such layer and is used where it is needed, in any layer: the skin
// file of the window, the rename of the working files, the link test of the folder walk.

#include <QPoint>
#include <QString>

class QWidget;

namespace tl {

// The message box kinds the program uses. The values are the platform's style codes.
enum class MessageStyle { Ok = 0, YesNo = 4, OkExclamation = 48 };
enum class MessageAnswer { Ok, Yes, No };

// How the open-file dialog is set up for one showing.
struct OpenFileRequest {
    QString title;
    QString filter;      // "Description|pattern", one entry
    int maxFileSize = 0; // the longest result, in characters, that the caller accepts
};

// Everything the program takes from the operating system that a test cannot click
// through: dialogs, message boxes, the shell, the pointer and the process itself.
// The program holds one instance; tests substitute a scripted one.
class Platform {
public:
    virtual ~Platform() = default;

    // Shows a modal message box and waits for the answer.
    virtual MessageAnswer messageBox(const QString& text, const QString& caption,
                                     MessageStyle style) = 0;

    // Shows a modal message box with only an OK button and no icon; `details`, when not empty,
    // are folded away behind "Show Details...", for what only some users want to read.
    virtual void messageBoxWithDetails(const QString& text, const QString& caption,
                                       const QString& details) = 0;

    // Asks for one line of text; Cancel and an emptied box both give the empty string.
    virtual QString inputBox(const QString& prompt, const QString& caption,
                             const QString& preset) = 0;

    // Shows the open-file dialog with multiple selection. The result is empty when
    // cancelled, the full path for one file, and for several files the folder followed
    // by each bare name behind a NUL character. A result longer than
    // request.maxFileSize throws RuntimeError(err::kFileNameBufferTooSmall).
    virtual QString showOpen(QWidget* owner, const OpenFileRequest& request) = 0;

    // Shows the folder dialog opened on startFolder (when it exists); returns the
    // chosen folder's path, or the empty string when cancelled.
    virtual QString browseForFolder(QWidget* owner, const QString& prompt,
                                    const QString& startFolder) = 0;

    // Opens a folder in the file manager; false when the system has nothing to open it with.
    virtual bool openFolder(const QString& path) = 0;

    // The pointer's position on the screen, in pixels.
    virtual QPoint cursorPos() = 0;

    // The user's Desktop folder without a trailing separator, or the empty string when
    // the system cannot tell. Where the user has no Desktop folder, as on many Linux
    // systems, the home folder stands in for it: results go where the user will find them.
    virtual QString desktopLocation() = 0;

    // Ends the process at once, without unwinding.
    virtual void endProcess() = 0;

    // One turn of the event loop: pending events (repaints, clicks) are handled, so other
    // handlers may run inside the caller. Long operations take it from here, or as a Yield
    // from the window, so that below the window they run without an event loop of their own.
    virtual void yieldToEventLoop() = 0;
};

} // namespace tl
