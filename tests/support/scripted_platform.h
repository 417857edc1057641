#pragma once

#include "os/platform.h"

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

namespace tl::test {

// A platform whose dialogs answer from queues filled by the test and which records every
// message box it was asked to show. An empty queue answers like a user who cancels
// (or presses No), so an unexpected dialog never blocks a test.
class ScriptedPlatform : public Platform {
public:
    struct Message {
        QString text;
        QString caption;
        MessageStyle style;
        QString details; // what the box folds away, if anything
    };
    struct Prompt {
        QString prompt;
        QString caption;
        QString preset;
    };
    struct FolderRequest {
        QString prompt;
        QString startFolder;
    };

    // Answers, taken in order.
    std::deque<MessageAnswer> messageAnswers;
    std::deque<QString> inputAnswers;
    // Each entry produces the dialog's result or throws, as the real dialog may.
    std::deque<std::function<QString(const OpenFileRequest&)>> openAnswers;
    std::deque<QString> folderAnswers;
    QPoint cursor;
    QString desktop = QStringLiteral("/home/user/Desktop");
    // Called while a message box is "open", before it returns.
    std::function<void(const Message&)> onMessage;

    // What was asked.
    std::vector<Message> messages;
    std::vector<Prompt> prompts;
    std::vector<OpenFileRequest> openRequests;
    std::vector<FolderRequest> folderRequests;
    QStringList openedFolders;
    bool folderOpens = true; // what openFolder answers
    int endProcessCalls = 0;

    MessageAnswer messageBox(const QString& text, const QString& caption,
                             MessageStyle style) override;
    void messageBoxWithDetails(const QString& text, const QString& caption,
                               const QString& details) override;
    QString inputBox(const QString& prompt, const QString& caption, const QString& preset) override;
    QString showOpen(QWidget* owner, const OpenFileRequest& request) override;
    QString browseForFolder(QWidget* owner, const QString& prompt,
                            const QString& startFolder) override;
    bool openFolder(const QString& path) override {
        openedFolders.append(path);
        return folderOpens;
    }
    QPoint cursorPos() override { return cursor; }
    QString desktopLocation() override { return desktop; }
    void endProcess() override { ++endProcessCalls; }
    // The window under test is real, and so is its event loop.
    void yieldToEventLoop() override;

    // The texts of all message boxes shown so far.
    QStringList messageTexts() const;
};

} // namespace tl::test
