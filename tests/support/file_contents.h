#pragma once

// A file's whole content, written and read in one go by the join tests.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>

namespace tl::test {

inline void WriteFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(content);
}

// "<missing>" when there is no file to read, which no test writes.
inline QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace tl::test
