#include "DeviceTestSupport.h"
#include "FakeWordCapture.h"
#include "LogCapture.h"
#include "RunEnv.h"
#include "TestMain.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "form/floating/TranslationDialog.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "logic/businessLogic/GetWordLib.h"
#include "logic/businessLogic/GetWordThread.h"
#include "logic/businessLogic/GetwordTranslateImpl.h"
#include "logic/businessLogic/TranslationDialogEffect.h"
#include "qui/Toast.h"
#include "qui/control/ClickableLabel.h"
#include "util/LogStat.h"
#include "util/NetworkMonitor.h"

#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

using namespace KelvarinTest;

class GetwordTranslateTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void layerMissing();
    void startAndStopDriveTheLayer_data();
    void startAndStopDriveTheLayer();
    void highlightShowsCollapsedPopup();
    void nothingShownWithoutText_data();
    void nothingShownWithoutText();
    void highlightDuringReadStartsNoSecondRead();
    void clipboardChangedByReadIsRestored();
    void copyAfterTheReadIsKept();
    void fadeStepsAndHides();
    void secondResultRestartsFade();
    void takingThePopupUpStopsFade();
    void placement_data();
    void placement();
    void dispatcherSwitchesIt();
    void deviceGoneStopsIt();

private:
    GetwordTranslateImpl *controller() { return GetwordTranslateImpl::getInstance(); }
    // Starts for the device with a fake layer; the popup fades only by tick.
    void startWithFake();
    // Fires a highlight and waits until its read ended.
    void highlightAndWait(int x, int y);

    std::shared_ptr<FakeWordCapture::State> m_layer;
    DeviceContext *m_device = nullptr;
};

void GetwordTranslateTest::init()
{
    FreeGetWordLib();
    NetworkMonitor::setHostLookup([](const QString &) { return true; });
    m_device = new DeviceContext;
    m_device->device = new DeviceHardwareInfo;
    m_device->device->key = QStringLiteral("dev-a");
    RunEnv::currentDevice = m_device;
    controller()->effect()->setTimerDriven(false);
    QCursor::setPos(0, 0);
}

void GetwordTranslateTest::cleanup()
{
    controller()->stop();
    QTRY_VERIFY(!controller()->isReading());
    controller()->wordThread()->wait(5000);
    if (controller()->dialog())
        controller()->dialog()->hide();
    controller()->effect()->requestStop();
    RunEnv::currentDevice = nullptr;
    delete m_device;
    m_device = nullptr;
    FreeGetWordLib();
    FakeWordCapture::uninstall();
    m_layer.reset();
}

void GetwordTranslateTest::startWithFake()
{
    m_layer = FakeWordCapture::install();
    controller()->start(m_device);
    QCOMPARE(controller()->context(), m_device);
}

void GetwordTranslateTest::highlightAndWait(int x, int y)
{
    const int reads = m_layer->count(QStringLiteral("GetHighlightText2"));
    QVERIFY(m_layer->highlight(x, y));
    QTRY_COMPARE(m_layer->count(QStringLiteral("GetHighlightText2")), reads + 1);
    QTRY_VERIFY(!controller()->isReading());
}

void GetwordTranslateTest::layerMissing()
{
    // Offscreen there is no X display: the desktop's layer cannot load either.
    for (bool fakeMissing : {true, false}) {
        if (fakeMissing)
            FakeWordCapture::installMissing();
        else
            FakeWordCapture::uninstall();
        LogCapture log;
        QStringList errorEvents;
        LogStat::instance()->setSink([&](const QString &text, QsLogging::Level) { errorEvents << text; });
        QSignalSpy tips(Toast::instance(), &Toast::tipRequested);

        controller()->start(m_device);

        LogStat::instance()->setSink({});
        QVERIFY(!controller()->isRunning());
        QCOMPARE(log.linesAt(QsLogging::ErrorLevel, QStringLiteral("Failed to load GetWord dll")).size(), 1);
        QVERIFY(errorEvents.join('\n').contains(QStringLiteral("Failed to load GetWord dll")));
        QCOMPARE(tips.size(), 1);
        QCOMPARE(tips.at(0).at(1).toString(), QStringLiteral("启动划词翻译失败"));
        QCOMPARE(tips.at(0).at(2).toInt(), 2000);
        QVERIFY(!GetWordLib::instance().isBound());
        QVERIFY(log.linesWith(QStringLiteral("SetHighlightReadyCallback")).isEmpty());
    }
}

void GetwordTranslateTest::startAndStopDriveTheLayer_data()
{
    QTest::addColumn<int>("registerResult");
    QTest::addColumn<int>("enableResult");
    QTest::addColumn<QString>("registerLine");
    QTest::addColumn<QString>("enableLine");
    QTest::newRow("both succeed") << 1 << 1 << "SetHighlightReadyCallback success"
                                  << "EnableHighlightCapture success";
    QTest::newRow("both fail, still running") << 0 << 0 << "SetHighlightReadyCallback fail"
                                              << "EnableHighlightCapture fail";
}

void GetwordTranslateTest::startAndStopDriveTheLayer()
{
    QFETCH(int, registerResult);
    QFETCH(int, enableResult);
    QFETCH(QString, registerLine);
    QFETCH(QString, enableLine);
    m_layer = FakeWordCapture::install();
    m_layer->registerResult = registerResult;
    m_layer->enableResult = enableResult;
    LogCapture log;

    controller()->start(m_device);

    QCOMPARE(controller()->context(), m_device);
    QCOMPARE(m_layer->calls(),
             QStringList({QStringLiteral("SetDelay 100"), QStringLiteral("SetHighlightReadyCallback"),
                          QStringLiteral("EnableHighlightCapture 1")}));
    QCOMPARE(log.linesAt(QsLogging::DebugLevel, registerLine).size(), 1);
    QCOMPARE(log.linesAt(QsLogging::DebugLevel, enableLine).size(), 1);

    m_layer->clearCalls();
    controller()->stop();
    QVERIFY(!controller()->isRunning());
    QCOMPARE(m_layer->calls(), QStringList({QStringLiteral("EnableHighlightCapture 0"),
                                            QStringLiteral("RemoveHighlightReadyCallback")}));
    QCOMPARE(log.linesWith(QStringLiteral("RemoveHighlightReadyCallback")).size(), 1);
    // The layer stays loaded; a second stop does nothing.
    QVERIFY(GetWordLib::instance().isBound());
    m_layer->clearCalls();
    controller()->stop();
    QVERIFY(m_layer->calls().isEmpty());
    // A new start uses the loaded layer.
    controller()->start(m_device);
    QCOMPARE(m_layer->loads.load(), 1);
}

void GetwordTranslateTest::highlightShowsCollapsedPopup()
{
    startWithFake();
    m_layer->setText(QStringLiteral("höhe 𝄞 clef"));
    LogCapture log;

    highlightAndWait(100, 100);

    TranslationDialog *dialog = controller()->dialog();
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    QCOMPARE(dialog->thread(), QCoreApplication::instance()->thread());
    QVERIFY(!dialog->isIconHidden());
    QVERIFY(dialog->isDialogHidden());
    QCOMPARE(dialog->sourceText(), QStringLiteral("höhe 𝄞 clef"));
    QCOMPARE(dialog->translationText(), QString());
    QCOMPARE(dialog->fromLanguageKey(), QStringLiteral("getword_tranFromLanguage"));
    QCOMPARE(dialog->toLanguageKey(), QStringLiteral("getword_tranToLanguage"));
    QCOMPARE(dialog->context(), m_device);
    // The layer's point stands in for a pointer at the origin.
    QCOMPARE(m_layer->calls().filter(QStringLiteral("GetHighlightText2")),
             QStringList{"GetHighlightText2 100,100"});
    QCOMPARE(dialog->pos(), QPoint(110, 110));
    QCOMPARE(m_layer->liveStrings.load(), 0);
    QVERIFY(controller()->effect()->isRunning());
    // Only the length of the selected text reaches the log.
    const QStringList done = log.linesWith(QStringLiteral("处理完成，text = "));
    QCOMPARE(done.size(), 1);
    QVERIFY2(done.first().contains(QStringLiteral("<12 chars>")), qPrintable(done.first()));
    QVERIFY(log.linesWith(QStringLiteral("clef")).isEmpty());
    QCOMPARE(log.linesWith(QStringLiteral("GetWordThread invokeMethod onResult")).size(), 1);
}

void GetwordTranslateTest::nothingShownWithoutText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("currentDevice");
    QTest::newRow("empty text") << QStringLiteral("") << true;
    QTest::newRow("no text returned") << QString() << true;
    QTest::newRow("no current device") << QStringLiteral("word") << false;
}

void GetwordTranslateTest::nothingShownWithoutText()
{
    QFETCH(QString, text);
    QFETCH(bool, currentDevice);
    startWithFake();
    m_layer->setText(text);
    if (!currentDevice)
        RunEnv::currentDevice = nullptr;
    LogCapture log;

    highlightAndWait(10, 10);
    QCoreApplication::processEvents();

    QVERIFY(!controller()->dialog() || controller()->dialog()->isHidden());
    QVERIFY(log.linesWith(QStringLiteral("处理完成")).isEmpty());
}

void GetwordTranslateTest::highlightDuringReadStartsNoSecondRead()
{
    startWithFake();
    m_layer->setText(QStringLiteral("word"));
    m_layer->holdReads = true;

    QVERIFY(m_layer->highlight(10, 10));
    QTRY_COMPARE(m_layer->count(QStringLiteral("GetHighlightText2")), 1);
    QVERIFY(controller()->isReading());
    QVERIFY(m_layer->highlight(20, 20));
    QVERIFY(m_layer->highlight(30, 30));
    QCOMPARE(controller()->wordThread()->x.load(), 30);
    m_layer->holdReads = false;
    m_layer->release();

    QTRY_VERIFY(!controller()->isReading());
    QTRY_VERIFY(controller()->dialog() && controller()->dialog()->isVisible());
    QCOMPARE(m_layer->count(QStringLiteral("GetHighlightText2")), 1);

    // Once the read is over the next highlight reads again.
    highlightAndWait(40, 40);
    QCOMPARE(m_layer->count(QStringLiteral("GetHighlightText2")), 2);
}

void GetwordTranslateTest::clipboardChangedByReadIsRestored()
{
    startWithFake();
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("the user's copy"));
    m_layer->setText(QStringLiteral("word"));
    m_layer->setClipboardDuringRead(QStringLiteral("word"));
    LogCapture log;

    highlightAndWait(10, 10);

    QTRY_COMPARE(clipboard->text(), QStringLiteral("the user's copy"));
    QCOMPARE(log.linesAt(QsLogging::WarnLevel, QStringLiteral("GetHighlightText2修改了剪贴板")).size(), 1);

    // An untouched clipboard is left alone.
    m_layer->setClipboardDuringRead(QString());
    log.clear();
    highlightAndWait(10, 10);
    QVERIFY(log.linesWith(QStringLiteral("修改了剪贴板")).isEmpty());
    QCOMPARE(clipboard->text(), QStringLiteral("the user's copy"));
}

// The restore waits for the event loop and writes only over what the read left: a copy made
// in between is kept.
void GetwordTranslateTest::copyAfterTheReadIsKept()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("the user's copy"));
    const ClipboardBackupData backup = ClipboardMonitor::backupClipboard(clipboard);
    for (bool copyAfter : {false, true}) {
        clipboard->setText(QStringLiteral("word"));
        LogCapture log;
        controller()->readFinished(backup, 10, 10, QString());
        QCOMPARE(log.linesAt(QsLogging::WarnLevel, QStringLiteral("GetHighlightText2修改了剪贴板")).size(),
                 1);
        QCOMPARE(clipboard->text(), QStringLiteral("word"));
        if (copyAfter)
            clipboard->setText(QStringLiteral("a later copy"));
        QTRY_COMPARE(
            log.linesWith(copyAfter ? QStringLiteral("not restored") : QStringLiteral("clipboard restored"))
                .size(),
            1);
        QCOMPARE(clipboard->text(),
                 copyAfter ? QStringLiteral("a later copy") : QStringLiteral("the user's copy"));
    }
}

void GetwordTranslateTest::fadeStepsAndHides()
{
    startWithFake();
    m_layer->setText(QStringLiteral("word"));
    TranslationDialogEffect *effect = controller()->effect();
    QCOMPARE(effect->interval(), 100);

    // Two full fades: each hides the popup once.
    for (int round = 0; round < 2; ++round) {
        highlightAndWait(10, 10);
        TranslationDialog *dialog = controller()->dialog();
        QTRY_VERIFY(dialog && dialog->isVisible());
        QSignalSpy ends(effect, &TranslationDialogEffect::stopSignal);
        QCOMPARE(dialog->windowOpacity(), 1.0);
        effect->tick();
        QCOMPARE(dialog->windowOpacity(), 1.0);
        effect->tick();
        QVERIFY(qAbs(dialog->windowOpacity() - 0.98) < 0.005);
        for (int i = 0; i < 24; ++i)
            effect->tick();
        QVERIFY(qAbs(dialog->windowOpacity() - 0.5) < 0.005);
        QVERIFY(dialog->isVisible());
        for (int i = 0; i < 24; ++i)
            effect->tick();
        QVERIFY(qAbs(dialog->windowOpacity() - 0.02) < 0.005);
        QVERIFY(effect->isRunning());
        QCOMPARE(ends.size(), 0);
        effect->tick();
        QVERIFY(dialog->windowOpacity() < 0.005);
        QCOMPARE(ends.size(), 1);
        QVERIFY(!effect->isRunning());
        QVERIFY(dialog->isHidden());
        effect->tick();
        QCOMPARE(ends.size(), 1);
    }
}

void GetwordTranslateTest::secondResultRestartsFade()
{
    startWithFake();
    m_layer->setText(QStringLiteral("first"));
    highlightAndWait(10, 10);
    TranslationDialogEffect *effect = controller()->effect();
    QTRY_VERIFY(controller()->dialog() && controller()->dialog()->isVisible());
    for (int i = 0; i < 30; ++i)
        effect->tick();
    TranslationDialog *dialog = controller()->dialog();
    QVERIFY(dialog->windowOpacity() < 0.5);
    LogCapture log;

    m_layer->setText(QStringLiteral("second"));
    highlightAndWait(10, 10);

    QTRY_COMPARE(dialog->sourceText(), QStringLiteral("second"));
    QCOMPARE(dialog->windowOpacity(), 1.0);
    QCOMPARE(log.linesWith(QStringLiteral("重新启动翻译效果")).size(), 1);
    QVERIFY(effect->isRunning());
    effect->tick();
    QCOMPARE(dialog->windowOpacity(), 1.0);
    effect->tick();
    QVERIFY(qAbs(dialog->windowOpacity() - 0.98) < 0.005);
}

void GetwordTranslateTest::takingThePopupUpStopsFade()
{
    startWithFake();
    m_layer->setText(QStringLiteral("word"));
    highlightAndWait(10, 10);
    QTRY_VERIFY(controller()->dialog() && controller()->dialog()->isVisible());
    TranslationDialog *dialog = controller()->dialog();
    TranslationDialogEffect *effect = controller()->effect();
    QSignalSpy ends(effect, &TranslationDialogEffect::stopSignal);
    for (int i = 0; i < 20; ++i)
        effect->tick();
    QVERIFY(dialog->windowOpacity() < 1.0);

    // The user clicks the icon: the dialog calls stopDialogEffect and expands.
    QTest::mouseClick(dialog->iconButton(), Qt::LeftButton);

    QVERIFY(!effect->isRunning());
    QCOMPARE(dialog->windowOpacity(), 1.0);
    QVERIFY(dialog->isVisible());
    QVERIFY(dialog->isIconHidden());
    QVERIFY(!dialog->isDialogHidden());
    for (int i = 0; i < 60; ++i)
        effect->tick();
    QCOMPARE(ends.size(), 0);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->windowOpacity(), 1.0);
}

void GetwordTranslateTest::placement_data()
{
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QPoint>("topLeft");
    QTest::addColumn<QString>("where");
    const QRect one(0, 0, 1920, 1080);
    QTest::newRow("right edge") << QPoint(1920 - 600, 100) << one << QPoint(1320 - 610, 110) << "右边";
    QTest::newRow("bottom edge") << QPoint(100, 1080 - 100) << one << QPoint(110, 1080 - 410) << "底边";
    QTest::newRow("bottom right") << QPoint(1900, 1000) << one << QPoint(1290, 690) << "右下角";
    QTest::newRow("normal") << QPoint(500, 400) << one << QPoint(510, 410) << "正常";
    QTest::newRow("edges are exclusive") << QPoint(1310, 770) << one << QPoint(1320, 780) << "正常";
    // A screen right of the primary one: the popup stays on it.
    const QRect right(800, 0, 640, 480);
    QTest::newRow("second screen, left part") << QPoint(1000, 100) << right << QPoint(800, 110) << "右边";
    QTest::newRow("second screen, right end") << QPoint(1430, 470) << right << QPoint(820, 160) << "右下角";
    QTest::newRow("second screen, normal") << QPoint(810, 20) << right << QPoint(820, 30) << "正常";
    QTest::newRow("screen left of the origin")
        << QPoint(-100, 100) << QRect(-1280, 0, 1280, 1024) << QPoint(-710, 110) << "右边";
}

void GetwordTranslateTest::placement()
{
    QFETCH(QPoint, pointer);
    QFETCH(QRect, screen);
    QFETCH(QPoint, topLeft);
    QFETCH(QString, where);
    const GetwordTranslateImpl::Placement place = GetwordTranslateImpl::placement(pointer, screen);
    QCOMPARE(place.topLeft, topLeft);
    QCOMPARE(place.where, where);
    QVERIFY(screen.contains(place.topLeft));
}

void GetwordTranslateTest::dispatcherSwitchesIt()
{
    m_layer = FakeWordCapture::install();
    auto *dispatcher = new FunctionImpl(nullptr, m_device); // owned by the context

    dispatcher->invokeFunction(KA_GetWordTranslation, KelvarinFunctionFlags(KF_Start), QString());
    QCOMPARE(controller()->context(), m_device);
    QCOMPARE(m_layer->count(QStringLiteral("EnableHighlightCapture 1")), 1);

    dispatcher->invokeFunction(KA_GetWordTranslation, KelvarinFunctionFlags(KF_Stop), QString());
    QVERIFY(!controller()->isRunning());
    QCOMPARE(m_layer->count(QStringLiteral("EnableHighlightCapture 0")), 1);
}

// The device select-to-translate runs for goes without stopping it (another device is
// current): the next highlight stops it and uses nothing of the deleted context.
void GetwordTranslateTest::deviceGoneStopsIt()
{
    startWithFake();
    m_layer->setText(QStringLiteral("word"));
    auto *other = new DeviceContext;
    {
        QMutexLocker lock(&RunEnv::registryMutex);
        RunEnv::currentDevice = other;
    }
    delete m_device;
    m_device = other;
    LogCapture log;
    highlightAndWait(10, 10);
    QTRY_VERIFY(!controller()->isRunning());
    QCOMPARE(log.linesWith(QStringLiteral("Select-to-translate: its device is gone; stopped")).size(), 1);
    QVERIFY(!controller()->dialog() || !controller()->dialog()->isVisible());
    QCOMPARE(m_layer->count(QStringLiteral("EnableHighlightCapture 0")), 1);
}

KELVARIN_TEST_MAIN(GetwordTranslateTest)
#include "tst_app_getwordtranslate.moc"
