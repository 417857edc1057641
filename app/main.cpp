#include "app/form1.h"
#include "platform/qt_platform.h"

#include <QApplication>
#include <QDir>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    tl::QtPlatform platform;
    tl::Form1 window(platform, QDir::toNativeSeparators(QApplication::applicationDirPath()));
    window.Form_Load();
    window.AddArguments(QApplication::arguments().mid(1));
    window.show();
    return QApplication::exec();
}
