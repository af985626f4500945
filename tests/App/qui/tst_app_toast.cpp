#include "LogCapture.h"
#include "TestMain.h"
#include "qui/Toast.h"
#include "qui/ToastDlg.h"

#include <QAbstractEventDispatcher>
#include <QLabel>
#include <QMutex>
#include <QSignalSpy>
#include <QThread>

#include <functional>

using KelvarinTest::LogCapture;

namespace {

QColor windowColour(const QWidget *widget, QPalette::ColorGroup group)
{
    return widget->palette().brush(group, QPalette::Window).color();
}

// The timers armed on the toast object, with their intervals.
QList<QAbstractEventDispatcher::TimerInfo> armedTimers()
{
    Toast *toast = Toast::instance();
    return QAbstractEventDispatcher::instance(toast->thread())->registeredTimers(toast);
}

void runOnThread(const std::function<void()> &job)
{
    QThread *thread = QThread::create(job);
    thread->start();
    QVERIFY(thread->wait(10000));
    delete thread;
}

} // namespace

class TestToast : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // A worker is the first caller: the object and its box still belong to the GUI thread.
        Toast *fromWorker = nullptr;
        runOnThread([&fromWorker] { fromWorker = Toast::instance(); });
        QVERIFY(fromWorker);
        QCOMPARE(fromWorker->thread(), qApp->thread());
        QTRY_VERIFY(fromWorker->dialog() != nullptr);
        QCOMPARE(fromWorker->dialog()->thread(), qApp->thread());
    }

    void init()
    {
        Toast::setSuppressed(false);
        Toast::instance()->dialog()->hide();
    }

    void boxIsAQuietToolWindow()
    {
        ToastDlg *dialog = Toast::instance()->dialog();
        const Qt::WindowFlags flags = dialog->windowFlags();
        QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);
        QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
        QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(dialog->testAttribute(Qt::WA_ShowWithoutActivating));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("提示!"));
        // Texts of servers and pages show as they are, never as markup.
        Toast::showTip(0, QStringLiteral("<b>bold</b>"), 2000);
        QCOMPARE(dialog->textLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(dialog->text(), QStringLiteral("<b>bold</b>"));
    }

    void levelColours_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("0 information") << 0 << QColor(34, 34, 34, 200);
        QTest::newRow("1 warning") << 1 << QColor(254, 170, 51, 200);
        QTest::newRow("2 error") << 2 << QColor(255, 81, 81, 200);
        QTest::newRow("7 as error") << 7 << QColor(255, 81, 81, 200);
        QTest::newRow("-1 as error") << -1 << QColor(255, 81, 81, 200);
    }

    void levelColours()
    {
        QFETCH(int, level);
        QFETCH(QColor, colour);
        QSignalSpy tips(Toast::instance(), &Toast::tipRequested);
        Toast::showTip(level, QStringLiteral("level"), 2000);
        // On the GUI thread the tip shows at once.
        QCOMPARE(tips.size(), 1);
        ToastDlg *dialog = Toast::instance()->dialog();
        QVERIFY(dialog->isVisible());
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            QCOMPARE(windowColour(dialog, group), colour);
    }

    void newTipReplacesTextColourAndTimer()
    {
        ToastDlg *dialog = Toast::instance()->dialog();
        Toast::showTip(0, QStringLiteral("first"), 5000);
        QCOMPARE(armedTimers().size(), 1);
        QCOMPARE(armedTimers().first().interval, 5000);

        Toast::showTip(2, QStringLiteral("second"), 1000);
        QCOMPARE(dialog->text(), QStringLiteral("second"));
        QCOMPARE(windowColour(dialog, QPalette::Active), Toast::levelColor(2));
        const QList<QAbstractEventDispatcher::TimerInfo> timers = armedTimers();
        QCOMPARE(timers.size(), 1);
        QCOMPARE(timers.first().interval, 1000);
        QCOMPARE(timers.first().timerId, Toast::instance()->hideTimerId());
        QCOMPARE(timers.first().timerType, Qt::CoarseTimer);
    }

    void zeroDurationHidesOnNextPass()
    {
        ToastDlg *dialog = Toast::instance()->dialog();
        LogCapture log(QsLogging::DebugLevel);
        Toast::showTip(1, QStringLiteral("brief"), 0);
        QVERIFY(dialog->isVisible());
        QCOMPARE(armedTimers().first().interval, 0);
        QTRY_VERIFY(!dialog->isVisible());
        QCOMPARE(Toast::instance()->hideTimerId(), 0);
        QVERIFY(armedTimers().isEmpty());
        QCOMPARE(log.linesWith(QStringLiteral("Toast::timerEvent. to close toast dialog")).size(), 1);
    }

    void suppressedTipsAreDroppedShownTipStillGoes()
    {
        ToastDlg *dialog = Toast::instance()->dialog();
        QSignalSpy tips(Toast::instance(), &Toast::tipRequested);
        Toast::showTip(0, QStringLiteral("shown"), 0);
        Toast::setSuppressed(true);
        Toast::showTip(2, QStringLiteral("dropped"), 60000);
        QCOMPARE(dialog->text(), QStringLiteral("shown"));
        QTRY_VERIFY(!dialog->isVisible());
        Toast::setSuppressed(false);
        QCoreApplication::processEvents();
        QCOMPARE(tips.size(), 1);
        QVERIFY(!dialog->isVisible());
    }

    void releaseOnSecondLabelHides()
    {
        ToastDlg *dialog = Toast::instance()->dialog();
        Toast::showTip(0, QStringLiteral("long"), 60000);
        QVERIFY(dialog->isVisible());
        QTest::mouseRelease(dialog->textLabel(), Qt::LeftButton);
        QVERIFY(dialog->isVisible());
        QTest::mouseRelease(dialog->closeLabel(), Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
        // The hide timer stays armed and later hides the hidden box.
        QVERIFY(Toast::instance()->hideTimerId() != 0);
    }

    void tipsFromWorkersShowInPostingOrder()
    {
        QMutex mutex;
        QStringList posted;
        QStringList shown;
        connect(Toast::instance(), &Toast::tipRequested, this,
                [&shown](int, const QString &text, int) { shown << text; });
        QList<QThread *> threads;
        for (int t = 0; t < 3; ++t) {
            threads << QThread::create([&mutex, &posted, t] {
                for (int i = 0; i < 20; ++i) {
                    QMutexLocker lock(&mutex);
                    const QString text = QStringLiteral("%1-%2").arg(t).arg(i);
                    Toast::showTip(t, text, 2000);
                    posted << text;
                }
            });
        }
        for (QThread *thread : qAsConst(threads))
            thread->start();
        for (QThread *thread : qAsConst(threads)) {
            QVERIFY(thread->wait(10000));
            delete thread;
        }
        QTRY_COMPARE(shown.size(), 60);
        QCOMPARE(shown, posted);
        QCOMPARE(Toast::instance()->dialog()->text(), posted.last());
        disconnect(Toast::instance(), &Toast::tipRequested, this, nullptr);
    }
};

KELVARIN_TEST_MAIN(TestToast)
#include "tst_app_toast.moc"
