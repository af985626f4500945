// Owns the clipboard with several formats at once until it is ended.
// Arguments: pairs of MIME type and file holding that format's bytes. Prints "ready" once the
// clipboard is set. Each line "count" on standard input prints one line "<format> <n>" per
// format, n being how many times its bytes were served since the start, then "end".
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QHash>
#include <QMimeData>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

// Counts every conversion served, by the format asked for, into a table that outlives it (the
// clipboard deletes it once another program takes the clipboard).
class CountingMimeData : public QMimeData
{
public:
    explicit CountingMimeData(QHash<QString, int> *served) : m_served(served) {}

protected:
    QVariant retrieveData(const QString &format, QVariant::Type type) const override
    {
        ++(*m_served)[format];
        return QMimeData::retrieveData(format, type);
    }

private:
    QHash<QString, int> *const m_served;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QHash<QString, int> served;
    auto *data = new CountingMimeData(&served);
    QStringList formats;
    for (int i = 0; i + 1 < args.size(); i += 2) {
        QFile file(args.at(i + 1));
        if (!file.open(QIODevice::ReadOnly))
            return 2;
        data->setData(args.at(i), file.readAll());
        formats << args.at(i);
    }
    QApplication::clipboard()->setMimeData(data);

    QByteArray input;
    QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, [&]() {
        char buffer[256];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            commands.setEnabled(false);
            return;
        }
        input.append(buffer, int(got));
        int end;
        while ((end = input.indexOf('\n')) >= 0) {
            const QByteArray line = input.left(end).trimmed();
            input.remove(0, end + 1);
            if (line != "count")
                continue;
            for (const QString &format : formats)
                std::printf("%s %d\n", qPrintable(format), served.value(format));
            std::puts("end");
            std::fflush(stdout);
        }
    });
    QTimer::singleShot(0, [] {
        std::puts("ready");
        std::fflush(stdout);
    });
    return app.exec();
}
