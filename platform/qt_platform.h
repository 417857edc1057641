#pragma once

#include "os/platform.h"

namespace tl {

// The platform layer on Qt's own dialogs and services; the same code serves Windows and
// Linux, since Qt picks the native dialogs where there are any.
class QtPlatform final : public Platform {
public:
    MessageAnswer messageBox(const QString& text, const QString& caption,
                             MessageStyle style) override;
    void messageBoxWithDetails(const QString& text, const QString& caption,
                               const QString& details) override;
    QString inputBox(const QString& prompt, const QString& caption, const QString& preset) override;
    QString showOpen(QWidget* owner, const OpenFileRequest& request) override;
    QString browseForFolder(QWidget* owner, const QString& prompt,
                            const QString& startFolder) override;
    bool openFolder(const QString& path) override;
    QPoint cursorPos() override;
    QString desktopLocation() override;
    void endProcess() override;
    void yieldToEventLoop() override;
};

} // namespace tl
