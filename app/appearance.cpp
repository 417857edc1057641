/*
 * Applies the optional style sheet file from the application folder. The window, and any labels,
 * group boxes, check boxes or radio buttons inside it at any depth, take the application's button
 * colour as their background. If the file cannot then be opened, RuntimeError is thrown and those
 * colours stay.
 */
#include "app/appearance.h"

#include "fsutil/path.h"
#include "os/runtime_error.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QWidget>

namespace tl {

namespace {

void paintButtonFace(QWidget& widget) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, QApplication::palette().color(QPalette::Button));
    widget.setPalette(palette);
    // Without auto-fill, the palette's Window colour would never be painted.
    widget.setAutoFillBackground(true);
}

// Frames, labels, check boxes and option buttons show the window's background.
bool showsWindowBackground(const QWidget& control) {
    return qobject_cast<const QGroupBox*>(&control) || qobject_cast<const QLabel*>(&control) ||
           qobject_cast<const QCheckBox*>(&control) || qobject_cast<const QRadioButton*>(&control);
}

} // namespace

void ApplyWindowSkin(QWidget& window, const QString& applicationFolder) {
    const QString skinFile = applicationFolder + kPathSeparator + QLatin1String("x") +
                             kPathSeparator + QLatin1String("o.cjs");
    if (!QFileInfo(skinFile).isFile())
        return;

    paintButtonFace(window);
    for (QWidget* control : window.findChildren<QWidget*>()) {
        if (showsWindowBackground(*control))
            paintButtonFace(*control);
    }

    QFile file(skinFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw RuntimeError(err::kPathFileAccess);
    window.setStyleSheet(QString::fromUtf8(file.readAll()));
}

} // namespace tl
