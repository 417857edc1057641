#pragma once

#include "app/form1.h"
#include "tests/support/scripted_platform.h"
#include "tests/support/settings_store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace tl::test {

// The window as the user meets it at a first start: loaded from an application folder of
// its own with an empty settings store, shown and active. The folder holds the pointer files the
// build ships.
class ShownForm {
public:
    ShownForm() : form_(platform_, folder_.path()) {
        ClearSettingsStore();
        QDir(folder_.path()).mkdir(QStringLiteral("Samples"));
        for (const char* name : {"HAND-M.CUR", "drag.ico"})
            QFile::copy(ShippedFile(name), folder_.filePath(QLatin1String(name)));
        form_.Form_Load();
        form_.show();
        form_.activateWindow();
        shown_ = QTest::qWaitForWindowActive(&form_);
    }

    // A file as the build puts it into the application folder.
    static QString ShippedFile(const char* name) {
        return QStringLiteral(TESSELLINK_APP_DIR "/") + QLatin1String(name);
    }

    bool shown() const { return shown_; }
    Form1& form() { return form_; }
    ScriptedPlatform& platform() { return platform_; }
    QString path(const QString& name) const { return folder_.filePath(name); }

private:
    QTemporaryDir folder_;
    ScriptedPlatform platform_;
    Form1 form_;
    bool shown_ = false;
};

} // namespace tl::test
