/*
 * Implements the platform's dialogs and services with Qt widgets. Texts and filters arrive in the
 * program's own notation and are converted before Qt sees them, and paths go back in native
 * separators. Each box is modal and is parented to the active window.
 */
#include "platform/qt_platform.h"

#include "os/runtime_error.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QStandardPaths>
#include <QUrl>
#include <cstdlib>

namespace tl {

namespace {

// The program's texts separate paragraphs with bare carriage returns, which the Windows
// boxes show as line breaks; Qt needs line feeds for that.
QString displayText(QString text) {
    // Pairs are replaced first; otherwise "\r\n" would become two line feeds, that is, an empty
    // line.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// "Description|pattern" becomes Qt's "Description (pattern)".
QString qtFilter(const QString& filter) {
    const auto bar = filter.indexOf(QLatin1Char('|'));
    if (bar < 0)
        return filter;
    const QString description = filter.left(bar);
    const QString pattern = filter.mid(bar + 1);
    // "Text (*.txt)|*.txt" yields just "Text (*.txt)", so the pattern does not appear twice.
    if (description.endsWith(QLatin1Char(')')))
        return description; // Qt reads the pattern from the trailing parentheses
    // "Text files|*.txt" becomes "Text files (*.txt)".
    return description + QLatin1String(" (") + pattern + QLatin1Char(')');
}

} // namespace

MessageAnswer QtPlatform::messageBox(const QString& text, const QString& caption,
                                     MessageStyle style) {
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(caption);
    box.setText(displayText(text));
    // Plain text makes characters such as '<' show literally instead of as markup.
    box.setTextFormat(Qt::PlainText);
    switch (style) {
    case MessageStyle::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case MessageStyle::OkExclamation:
        box.setIcon(QMessageBox::Warning);
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case MessageStyle::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    }
    const int answer = box.exec();
    // Ok styles report Ok however the box was closed.
    if (style != MessageStyle::YesNo)
        return MessageAnswer::Ok;
    // Any result other than Yes counts as No.
    return answer == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
}

void QtPlatform::messageBoxWithDetails(const QString& text, const QString& caption,
                                       const QString& details) {
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(caption);
    box.setText(displayText(text));
    box.setTextFormat(Qt::PlainText);
    box.setStandardButtons(QMessageBox::Ok);
    box.setDetailedText(displayText(details));
    box.exec();
}

QString QtPlatform::inputBox(const QString& prompt, const QString& caption, const QString& preset) {
    bool ok = false;
    const QString answer = QInputDialog::getText(
        QApplication::activeWindow(), caption, displayText(prompt), QLineEdit::Normal, preset, &ok);
    // Cancel returns a null string, whatever the user typed.
    return ok ? answer : QString();
}

QString QtPlatform::showOpen(QWidget* owner, const OpenFileRequest& request) {
    const QStringList files =
        QFileDialog::getOpenFileNames(owner, request.title, QString(), qtFilter(request.filter));
    if (files.isEmpty())
        return {};
    QString result;
    if (files.size() == 1) {
        result = QDir::toNativeSeparators(files.front());
    } else {
        // One folder, then each bare name behind a NUL: the shape the callers split.
        result = QDir::toNativeSeparators(QFileInfo(files.front()).absolutePath());
        for (const QString& file : files)
            result += QChar(u'\0') + QFileInfo(file).fileName();
    }
    // The limit is counted in QChars, including the NUL separators, and applies to the whole
    // result.
    if (result.size() > request.maxFileSize)
        throw RuntimeError(err::kFileNameBufferTooSmall);
    return result;
}

QString QtPlatform::browseForFolder(QWidget* owner, const QString& prompt,
                                    const QString& startFolder) {
    // A cancelled dialog gives an empty string, which stays empty.
    return QDir::toNativeSeparators(QFileDialog::getExistingDirectory(owner, prompt, startFolder));
}

bool QtPlatform::openFolder(const QString& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

QPoint QtPlatform::cursorPos() {
    return QCursor::pos();
}

QString QtPlatform::desktopLocation() {
    // Qt names ~/Desktop whether or not it exists.
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // An empty location is returned as is; only a named folder that does not exist falls back to
    // the home folder.
    if (desktop.isEmpty() || QFileInfo(desktop).isDir())
        return QDir::toNativeSeparators(desktop);
    return QDir::toNativeSeparators(QDir::homePath());
}

void QtPlatform::endProcess() {
    // _Exit ends the process at once, without running destructors or atexit handlers.
    std::_Exit(EXIT_SUCCESS);
}

void QtPlatform::yieldToEventLoop() {
    // Handles the pending events once and returns; it does not wait for new ones.
    QCoreApplication::processEvents();
}

} // namespace tl
