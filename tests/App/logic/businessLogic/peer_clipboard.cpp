// Owns the clipboard with several formats at once until it is ended.
// Arguments: pairs of MIME type and file holding that format's bytes. Prints "ready" once the
// clipboard is set.
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMimeData>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    auto *data = new QMimeData;
    for (int i = 0; i + 1 < args.size(); i += 2) {
        QFile file(args.at(i + 1));
        if (!file.open(QIODevice::ReadOnly))
            return 2;
        data->setData(args.at(i), file.readAll());
    }
    QApplication::clipboard()->setMimeData(data);
    QTimer::singleShot(0, [] {
        std::puts("ready");
        std::fflush(stdout);
    });
    return app.exec();
}
