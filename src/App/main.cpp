#include "QsLog.h"
#include "config/Configurations.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zarn"));
    QApplication::setApplicationVersion(QStringLiteral(KELVARIN_VERSION));

    Configurations::get()->initialize();

    QWidget window;
    window.setWindowTitle(QStringLiteral("Zarn"));
    window.resize(640, 480);
    window.show();
    const int result = app.exec();
    QLOG_INFO() << "程序退出" << result;
    return result;
}
