// The program a user types into while floating windows come and go: a full-screen window of one
// colour with a focused text field. It reports on standard output "ready <window id>" once
// shown, "key <text>" for every key press the field gets and "press <x> <y>" (global position)
// for every mouse press anywhere in the window, and "text <text>" whenever the field's text
// changes. Argument "--colour #rrggbb" colours the window (default #2080c0); "--covering" makes
// it a maximized window, which a window manager stacks below windows kept above others (openbox
// takes a frameless window of the screen's size for a full-screen one). On standard input,
// "busy <ms>" blocks its event loop for that long (after reporting "busy"), as a program busy
// with other work; it quits when its standard input closes or reads "quit".
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QSocketNotifier>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

namespace {

void report(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// Reports the presses of every widget of the window, the field's keys included.
class Reporter : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && qobject_cast<QLineEdit *>(watched)) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (!key->text().isEmpty())
                report(QStringLiteral("key %1").arg(key->text()));
        } else if ((event->type() == QEvent::MouseButtonPress ||
                    event->type() == QEvent::MouseButtonDblClick) &&
                   watched->isWidgetType()) {
            // A second press soon after one at the same place comes as a double click.
            const auto *mouse = static_cast<QMouseEvent *>(event);
            report(QStringLiteral("press %1 %2").arg(mouse->globalPos().x()).arg(mouse->globalPos().y()));
        }
        return false;
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    QString colour = QStringLiteral("#2080c0");
    const int at = arguments.indexOf(QStringLiteral("--colour"));
    if (at >= 0 && at + 1 < arguments.size())
        colour = arguments.at(at + 1);

    QWidget window;
    window.setObjectName(QStringLiteral("editor"));
    window.setStyleSheet(QStringLiteral("QWidget#editor { background: %1; }").arg(colour));
    auto *layout = new QVBoxLayout(&window);
    auto *field = new QLineEdit(&window);
    layout->addWidget(field);
    layout->addStretch(1);
    Reporter reporter;
    window.installEventFilter(&reporter);
    field->installEventFilter(&reporter);

    QObject::connect(field, &QLineEdit::textChanged, [](const QString &text) { report("text " + text); });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray commands;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&input, &commands] {
        char buffer[256];
        const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        commands += QByteArray(buffer, int(count));
        int end = 0;
        while ((end = commands.indexOf('\n')) >= 0) {
            const QByteArray command = commands.left(end).trimmed();
            commands.remove(0, end + 1);
            if (command == "quit") {
                input.setEnabled(false);
                QCoreApplication::quit();
                return;
            }
            if (command.startsWith("busy ")) {
                report(QStringLiteral("busy"));
                usleep(useconds_t(command.mid(5).toInt()) * 1000);
            }
        }
    });

    // Without a window manager nobody acts on the full-screen state: the window covers the
    // screen by its geometry too.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        window.setGeometry(screen->geometry());
    if (arguments.contains(QStringLiteral("--covering")))
        window.showMaximized();
    else
        window.showFullScreen();
    window.activateWindow();
    field->setFocus();
    QMetaObject::invokeMethod(
        &window, [&window] { report(QStringLiteral("ready %1").arg(window.winId())); }, Qt::QueuedConnection);
    return app.exec();
}
