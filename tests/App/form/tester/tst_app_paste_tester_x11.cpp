#include "FakeMainWindow.h"
#include "HidMouseRig.h"
#include "LaunchRecorders.h"
#include "LogCapture.h"
#include "RunEnv.h"
#include "TestMain.h"
#include "XDisplayTools.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/DeviceEnums.h"
#include "form/tester/PasteTester.h"
#include "qui/control/ClickableLabel.h"
#include "util/AppHelper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTextEdit>
#include <QTimer>

#include <memory>

using namespace KelvarinTest;

namespace {

// The paste tester over a main window with the real paste slots, registered as the program's
// main window while it lives.
struct Rig
{
    Rig()
    {
        AppHelper::getInstance()->setMainWindowObject(&window);
        dialog = new PasteTester;
    }
    ~Rig()
    {
        delete dialog;
        AppHelper::getInstance()->setMainWindowObject(nullptr);
    }

    template <typename T> T *child(const char *name) const
    {
        return dialog->findChild<T *>(QLatin1String(name));
    }
    QTimer *timer(const char *name) const { return child<QTimer>(name); }
    QString status() const { return child<QLabel>("lblStatus")->text(); }
    QString result() const { return child<QTextEdit>("textEditResult")->toPlainText(); }
    void select(const char *radio) const { child<QRadioButton>(radio)->setChecked(true); }
    void setInterval(int ms) const { child<QSpinBox>("spinInterval")->setValue(ms); }
    void start() const { child<QPushButton>("btnStartTest")->click(); }
    bool finished(int timeoutMs = 60000) const
    {
        return QTest::qWaitFor([this] { return status().startsWith(QStringLiteral("状态: 测试完成!")); },
                               timeoutMs);
    }

    FakeMainWindow window;
    QPointer<PasteTester> dialog;
};

QString countsText(const PasteTester::Score &score)
{
    QStringList parts;
    for (int n : score.found)
        parts << QStringLiteral("%1x%2").arg(n).arg(score.counts.value(n));
    return parts.join(QLatin1Char(' '));
}

} // namespace

class TestPasteTester : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        Configurations::get()->load();
        DeviceEnums::registerMetaTypes();
        DeviceContext::registerMetaTypes();
    }
    void cleanup() { RunEnv::currentDevice = nullptr; }

    // The form as built: the third mode right of the compatibility mode, the ready status, the
    // manual link from its setting.
    void form()
    {
        Rig rig;
        QCOMPARE(rig.dialog->objectName(), QStringLiteral("PasteTester"));
        QCOMPARE(rig.dialog->windowTitle(), QStringLiteral("剪贴板和粘贴测试"));
        QCOMPARE(rig.dialog->size(), QSize(500, 400));
        QVERIFY(!(rig.dialog->windowFlags() & Qt::WindowContextHelpButtonHint));
        auto *row = rig.child<QHBoxLayout>("horizontalLayout_2");
        QVERIFY(row);
        const int compat = row->indexOf(rig.child<QRadioButton>("radioCompatMode"));
        QCOMPARE(row->itemAt(compat + 1)->widget(), rig.child<QRadioButton>("radioElectronMode"));
        QCOMPARE(compat + 3, row->count());
        QVERIFY(row->itemAt(row->count() - 1)->spacerItem());
        QVERIFY(rig.child<QRadioButton>("radioDynamicMode")->isChecked());
        QVERIFY(rig.child<QLabel>("lblWarning")->isHidden());
        QCOMPARE(rig.status(), QStringLiteral("状态: 准备就绪 (间隔: 0.5 秒, 动态模式(系统API))"));

        LogCapture log(QsLogging::DebugLevel);
        rig.select("radioElectronMode");
        QCOMPARE(rig.status(), QStringLiteral("状态: 准备就绪 (间隔: 0.5 秒, Electron粘贴模式(Socket消息))"));
        QCOMPARE(log.linesWith(QStringLiteral("切换为Electron粘贴模式(Socket消息)")).size(), 1);

        const QString manual = QStringLiteral("https://manual.test/paste");
        Configurations::get()->setValue(QStringLiteral("/Setting/PasteTestDocUrl"), manual);
        UrlRecorder urls;
        QTest::mouseClick(rig.child<ClickableLabel>("lbDoc"), Qt::LeftButton);
        QCOMPARE(urls.urls, QList<QUrl>{QUrl(manual)});
    }

    void scoring_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("counts"); // number x count, ascending

        QTest::newRow("repeated number") << "(1)(2)(2)(3)"
                                         << "1x1 2x2 3x1";
        QTest::newRow("zero") << "(0)"
                              << "";
        QTest::newRow("eleven: the digit run 1") << "(11)"
                                                 << "1x1";
        QTest::newRow("hundred: runs 1 and 10") << "(100)"
                                                << "1x1 10x1";
        QTest::newRow("bare numbers") << "1 2 3"
                                      << "1x1 2x1 3x1";
        QTest::newRow("one digit run") << "12345678910"
                                       << "1x1 2x1 3x1 4x1 5x1 6x1 7x1 8x1 9x1 10x1";
        QTest::newRow("three-digit lines") << "007\n(008)"
                                           << "7x1 8x1";
        QTest::newRow("empty") << ""
                               << "";
    }

    // The four passes, and the details they give.
    void scoring()
    {
        QFETCH(QString, text);
        QFETCH(QString, counts);
        const PasteTester::Score score = PasteTester::score(text, 10);
        QCOMPARE(countsText(score), counts);

        const QString details = PasteTester::details(score, 10);
        QVERIFY(details.startsWith(QStringLiteral("\n\n---------- 检测详情 ----------\n找到的数字: ")));
        const QStringList lines = details.split(QLatin1Char('\n'));
        QStringList found;
        for (int n : score.found)
            found << QString::number(n);
        QCOMPARE(lines.at(3), QStringLiteral("找到的数字: ") + found.join(QStringLiteral(", ")));
        QCOMPARE(lines.at(5), QStringLiteral("数字统计:"));
        for (int i = 1; i <= 10; ++i) {
            const QString mark = score.found.contains(i)
                                     ? QStringLiteral("✓ (出现%1次)").arg(score.counts.value(i))
                                     : QStringLiteral("✗ (未找到)");
            QCOMPARE(lines.at(5 + i), QStringLiteral("数字 %1: %2").arg(i).arg(mark));
        }
    }

    void delays_data()
    {
        QTest::addColumn<int>("interval");
        QTest::addColumn<int>("pasteDelay");
        QTest::addColumn<int>("advanceDelay");
        QTest::addColumn<bool>("warning");
        QTest::newRow("100") << 100 << 50 << 30 << true;
        QTest::newRow("200") << 200 << 100 << 50 << false;
        QTest::newRow("1000") << 1000 << 200 << 100 << false;
    }

    // A tick programs delay A, the paste step delay B; both fit in the interval.
    void delays()
    {
        QFETCH(int, interval);
        QFETCH(int, pasteDelay);
        QFETCH(int, advanceDelay);
        QFETCH(bool, warning);
        Rig rig;
        rig.select("radioElectronMode");
        rig.setInterval(interval);
        QCOMPARE(rig.child<QLabel>("lblWarning")->isHidden(), !warning);
        QVERIFY(QMetaObject::invokeMethod(rig.dialog, "on_timerTick"));
        QVERIFY(rig.timer("pasteTimer")->isActive());
        QCOMPARE(rig.timer("pasteTimer")->interval(), pasteDelay);
        QTRY_VERIFY_WITH_TIMEOUT(rig.status().contains(QStringLiteral("粘贴数字 1/10")), 30000);
        QCOMPARE(rig.timer("advanceTimer")->interval(), advanceDelay);
        QVERIFY(pasteDelay + advanceDelay < interval);
        QCOMPARE(PasteTester::pasteDelayMs(interval), pasteDelay);
        QCOMPARE(PasteTester::advanceDelayMs(interval), advanceDelay);
    }

    // Dynamic mode over the real clipboard and simulated Ctrl+V: the ten numbers on one line.
    void dynamicRunPastesAllTen()
    {
        if (!XDisplayTools::available())
            QSKIP("needs an X display and xdotool");
        Rig rig;
        rig.setInterval(1000);
        QVERIFY(XDisplayTools::showAndFocus(rig.dialog));
        rig.start();
        QVERIFY(!rig.child<QPushButton>("btnStartTest")->isEnabled());
        QVERIFY(!rig.child<QRadioButton>("radioElectronMode")->isEnabled());
        QCOMPARE(rig.timer("tickTimer")->interval(), 1000);
        QVERIFY(rig.finished());
        QCOMPARE(rig.result().section(QLatin1Char('\n'), 0, 0),
                 QStringLiteral("(1)(2)(3)(4)(5)(6)(7)(8)(9)(10)"));
        QVERIFY2(rig.status().startsWith(QStringLiteral("状态: 测试完成! 成功率: 100.0% (10/10), 用时: ")),
                 qPrintable(rig.status()));
        QVERIFY(rig.status().endsWith(QStringLiteral(" ms (间隔: 1.0 秒, 动态模式(系统API))")));
        for (int i = 1; i <= 10; ++i)
            QVERIFY(rig.result().contains(QStringLiteral("数字 %1: ✓ (出现1次)\n").arg(i)));
        QVERIFY(rig.child<QPushButton>("btnStartTest")->isEnabled());
        QVERIFY(rig.child<QRadioButton>("radioElectronMode")->isEnabled());
    }

    // Compatibility mode asks the current device to paste, once per number; without a device
    // each number is a warning and nothing arrives.
    void compatibilityModeUsesTheDevice()
    {
        HidMouseRig mouse;
        QVERIFY(mouse.connect(7));
        RunEnv::currentDevice = mouse.context;
        mouse.device->clearWrites();
        // A tick that comes before the previous number's advance step (a busy machine) pastes
        // once more; each paste step is one device paste or one warning.
        const QString pasteStep = QStringLiteral("调用粘贴函数 - 数字");
        {
            Rig rig;
            rig.select("radioCompatMode");
            rig.setInterval(100);
            LogCapture log(QsLogging::DebugLevel);
            rig.start();
            QVERIFY(rig.finished());
            QStringList pastes;
            for (const QByteArray &frame : mouse.device->writes())
                pastes << QString::fromLatin1(frame.toHex());
            const int steps = log.linesWith(pasteStep).size();
            QVERIFY(steps >= 10);
            QCOMPARE(pastes.filter(QStringLiteral("0a04a10119")).size(), steps);
        }

        RunEnv::currentDevice = nullptr;
        Rig rig;
        rig.select("radioCompatMode");
        rig.setInterval(100);
        LogCapture log(QsLogging::DebugLevel);
        rig.start();
        QVERIFY(rig.finished());
        const int steps = log.linesWith(pasteStep).size();
        QVERIFY(steps >= 10);
        QCOMPARE(
            log.linesWith(QStringLiteral("警告: 当前设备不存在或监听器为空，无法执行兼容模式粘贴")).size(),
            steps);
        QVERIFY2(rig.status().startsWith(QStringLiteral("状态: 测试完成! 成功率: 0.0% (0/10)")),
                 qPrintable(rig.status()));
    }

    // Electron mode waits 3000 ms on a timer of the dialog: the controls stay disabled meanwhile,
    // the time includes the wait, and a dialog closed during the wait is simply gone.
    void electronWaitIsATimerOfTheDialog()
    {
        Rig rig;
        rig.select("radioElectronMode");
        rig.setInterval(100);
        LogCapture log(QsLogging::DebugLevel);
        rig.start();
        QTRY_VERIFY_WITH_TIMEOUT(!log.linesWith(QStringLiteral("Electron模式测试完成，等待3秒...")).isEmpty(),
                                 30000);
        QTimer *wait = rig.timer("electronWaitTimer");
        QVERIFY(wait->isActive());
        QVERIFY(wait->isSingleShot());
        QCOMPARE(wait->interval(), 3000);
        QVERIFY(!rig.timer("tickTimer")->isActive());
        QVERIFY(!rig.child<QPushButton>("btnStartTest")->isEnabled());
        QVERIFY(rig.finished());
        QVERIFY(!log.linesWith(QStringLiteral("等待结束，继续执行")).isEmpty());
        QVERIFY2(rig.status().startsWith(QStringLiteral("状态: 测试完成! 成功率: 0.0% (0/10), 用时: ")),
                 qPrintable(rig.status()));
        const QRegularExpressionMatch took =
            QRegularExpression(QStringLiteral("用时: (\\d+) ms")).match(rig.status());
        QVERIFY(took.hasMatch());
        QVERIFY(took.captured(1).toLongLong() >= 3000);
        QVERIFY(rig.child<QPushButton>("btnStartTest")->isEnabled());

        rig.dialog->setAttribute(Qt::WA_DeleteOnClose);
        log.clear();
        rig.start();
        QTRY_VERIFY_WITH_TIMEOUT(!log.linesWith(QStringLiteral("Electron模式测试完成，等待3秒...")).isEmpty(),
                                 30000);
        rig.dialog->close();
        QTRY_VERIFY(rig.dialog.isNull());
    }
};

KELVARIN_TEST_MAIN(TestPasteTester)
#include "tst_app_paste_tester_x11.moc"
