// A stand-in for the program's start-up around the single-instance guard, so that tests can run
// two real instances. Arguments: "-h" for a hidden start, "--no-listen" to hold the instance
// without ever answering, "--setup-ms N" to keep the GUI thread busy for N ms before listening
// (as a long set-up does), "--busy-ms N" to keep it busy for N ms once listening. It reports on standard
// output ("first", "stale", "listening", "activated") and quits when its standard input closes or reads
// "quit".
#include "SingleInstance.h"

#include <QApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <QThread>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

namespace {

void report(const char *line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

class ShowWatcher : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            report("activated");
        return false;
    }
};

// The number after the option, or 0.
unsigned long optionValue(const QStringList &arguments, const QString &option)
{
    const int at = arguments.indexOf(option);
    return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1).toULong() : 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();

    SingleInstanceGuard guard(QCoreApplication::applicationName());
    const SingleInstanceGuard::Outcome outcome = guard.check(arguments.contains(QStringLiteral("-h")));
    if (outcome == SingleInstanceGuard::Outcome::AlreadyRunning ||
        outcome == SingleInstanceGuard::Outcome::Failed)
        return 1;
    report(outcome == SingleInstanceGuard::Outcome::StaleInstance ? "stale" : "first");

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&input] {
        char buffer[64];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0 || QByteArray(buffer, int(n)).contains("quit")) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });

    QThread::msleep(optionValue(arguments, QStringLiteral("--setup-ms")));
    SingleInstanceServer server(guard.serverName());
    QWidget window;
    ShowWatcher watcher;
    window.installEventFilter(&watcher);
    if (!arguments.contains(QStringLiteral("--no-listen"))) {
        server.listen();
        server.setWindow(&window);
        report("listening");
    }
    QThread::msleep(optionValue(arguments, QStringLiteral("--busy-ms")));
    return app.exec();
}
