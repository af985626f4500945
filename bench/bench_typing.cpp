// Characters per second typed into a focused line edit: the keystroke route of the main window
// against "xdotool type --delay 0" of the same mixed text. Needs an X display with XTEST.
#include "BenchRow.h"
#include "TestMain.h"
#include "XDisplayTools.h"
#include "form/IMainWindow.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>

#include <cstdio>

namespace {

class BenchMainWindow : public IMainWindow
{
public:
    using IMainWindow::dynamicOutput;
    void addDevice(DeviceContext *) override {}
    void removeDevice(DeviceContext *) override {}
    void onStatusCodeChanged(DeviceContext *, StatusCodeType) override {}
    void deviceStatusChange(NotifyType, QVariant, QVariant) override {}
    void addPlaceholderTab() override {}
    void removePlaceholderTab() override {}
};

QString mixedText(int characters)
{
    const QString pieces[] = {QStringLiteral("hello world "), QStringLiteral("é"), QStringLiteral("中文"),
                              QStringLiteral("\U0001F600"), QStringLiteral("\"quote\" ")};
    QString text;
    int count = 0;
    for (int i = 0; count < characters; ++i) {
        const QString &piece = pieces[i % 5];
        for (uint codePoint : piece.toUcs4()) {
            if (count++ < characters)
                text += QString::fromUcs4(&codePoint, 1);
        }
    }
    return text;
}

// Milliseconds until the edit shows the text, or -1 after a minute.
qint64 waitForText(QLineEdit &edit, const QString &text, const QElapsedTimer &timer)
{
    while (edit.text() != text) {
        if (timer.elapsed() > 60000)
            return -1;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return timer.elapsed();
}

} // namespace

int main(int argc, char *argv[])
{
    KelvarinTest::isolateUserFolders();
    if (!XDisplayTools::available()) {
        std::printf("bench_typing: needs an X display and xdotool; skipped\n");
        return 0;
    }
    QApplication app(argc, argv);
    const int characters = 2000;
    const QString text = mixedText(characters);
    QLineEdit edit;
    edit.setMaxLength(100000);
    edit.resize(600, 40);
    if (!XDisplayTools::showAndFocus(&edit)) {
        std::printf("bench_typing: the line edit did not get the focus\n");
        return 1;
    }
    BenchMainWindow window;

    QElapsedTimer timer;
    timer.start();
    window.dynamicOutput(nullptr, text, QString());
    const qint64 ours = waitForText(edit, text, timer);

    edit.clear();
    QProcess xdotool;
    timer.restart();
    xdotool.start(QStringLiteral("xdotool"),
                  {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("0"), text});
    const qint64 theirs = waitForText(edit, text, timer);
    xdotool.waitForFinished();

    if (ours <= 0 || theirs <= 0) {
        std::printf("bench_typing: text incomplete (keystroke route %lld ms, xdotool %lld ms)\n",
                    static_cast<long long>(ours), static_cast<long long>(theirs));
        return 1;
    }
    const double oursRate = characters * 1000.0 / ours;
    const double theirsRate = characters * 1000.0 / theirs;
    std::printf("keystroke route  %6d chars  %8lld ms  %9.0f chars/s\n", characters,
                static_cast<long long>(ours), oursRate);
    std::printf("xdotool type     %6d chars  %8lld ms  %9.0f chars/s\n", characters,
                static_cast<long long>(theirs), theirsRate);
    std::printf("ratio (keystroke route / xdotool): %.2f\n", oursRate / theirsRate);
    benchRow("typing into a focused window vs xdotool type", oursRate, theirsRate, "chars/s", Better::Higher);
    return 0;
}
