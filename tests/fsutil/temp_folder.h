#pragma once

#include "fsutil/path.h"
#include "qstring_print.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tl::test {

// Bytes that do not repeat, so a chunk copied to the wrong place shows.
inline QByteArray Noise(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(7);
    for (char& byte : bytes)
        byte = static_cast<char>(generator.generate());
    return bytes;
}

// A fresh folder per test, with paths written the way the program writes them.
class TempFolder : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    QString Path(const QString& relative) const {
        return QDir::toNativeSeparators(dir_.path()) + kPathSeparator + relative;
    }

    static void Write(const QString& path, const QByteArray& content) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        ASSERT_EQ(file.write(content), content.size());
    }

    static QByteArray Read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }

    // Every name in the folder (hidden ones too), sorted: shows what a copy left behind.
    QStringList Entries(const QString& relative = {}) const {
        return QDir(dir_.filePath(relative))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDir::Name);
    }

    void MakeFolder(const QString& relative) const {
        ASSERT_TRUE(QDir(dir_.path()).mkpath(relative));
    }

private:
    QTemporaryDir dir_;
};

} // namespace tl::test
