#include "LogCapture.h"
#include "RunEnv.h"
#include "TestMain.h"
#include "XDisplayTools.h"
#include "device/DeviceContext.h"
#include "form/floating/TranslationDialog.h"
#include "logic/businessLogic/GetWordLib.h"
#include "logic/businessLogic/GetwordTranslateImpl.h"
#include "logic/businessLogic/TranslationDialogEffect.h"

#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

using namespace KelvarinTest;

// Select-to-translate on the X display: another program's primary selection is the highlight.
class GetwordTranslateX11Test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void selectionShowsPopupBesidePointer_data();
    void selectionShowsPopupBesidePointer();
    void emptySelectionShowsNothing();
    void stoppedIgnoresSelections();

private:
    GetwordTranslateImpl *controller() { return GetwordTranslateImpl::getInstance(); }
    DeviceContext m_device;
};

void GetwordTranslateX11Test::initTestCase()
{
    QVERIFY(XDisplayTools::available());
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    RunEnv::currentDevice = &m_device;
    controller()->effect()->setTimerDriven(false);
}

void GetwordTranslateX11Test::init()
{
    controller()->start(&m_device);
    QVERIFY(controller()->isRunning());
    QVERIFY(GetWordLib::instance().isBound());
}

void GetwordTranslateX11Test::cleanup()
{
    controller()->stop();
    if (controller()->dialog())
        controller()->dialog()->hide();
    QTRY_VERIFY(!controller()->isReading());
}

void GetwordTranslateX11Test::selectionShowsPopupBesidePointer_data()
{
    QTest::addColumn<QPoint>("fromRight");
    QTest::addColumn<QPoint>("offset");
    QTest::addColumn<QString>("where");
    // The pointer as (x from the left, or from the right when negative; likewise y), and
    // the popup's corner relative to it.
    QTest::newRow("right edge") << QPoint(-600, 100) << QPoint(-610, 10) << "右边";
    QTest::newRow("bottom edge") << QPoint(100, -100) << QPoint(10, -310) << "底边";
    QTest::newRow("bottom right") << QPoint(-100, -100) << QPoint(-610, -310) << "右下角";
    QTest::newRow("normal") << QPoint(400, 300) << QPoint(10, 10) << "正常";
}

void GetwordTranslateX11Test::selectionShowsPopupBesidePointer()
{
    QFETCH(QPoint, fromRight);
    QFETCH(QPoint, offset);
    QFETCH(QString, where);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QPoint pointer(fromRight.x() < 0 ? screen.width() + fromRight.x() : fromRight.x(),
                         fromRight.y() < 0 ? screen.height() + fromRight.y() : fromRight.y());
    QCursor::setPos(pointer);
    QTRY_COMPARE(QCursor::pos(), pointer);
    LogCapture log;
    const QString text = QStringLiteral("select me %1").arg(QTest::currentDataTag());

    XDisplayTools::PrimarySelection selection(text);

    QTRY_VERIFY_WITH_TIMEOUT(controller()->dialog() && controller()->dialog()->sourceText() == text, 10000);
    TranslationDialog *dialog = controller()->dialog();
    QVERIFY(dialog->isVisible());
    QVERIFY(!dialog->isIconHidden());
    QVERIFY(dialog->isDialogHidden());
    QCOMPARE(dialog->pos(), pointer + offset);
    QCOMPARE(log.linesWith(QStringLiteral("GetwordTranslateImpl::onResult - 位置：") + where).size(), 1);
    QCOMPARE(log.linesWith(QStringLiteral("GetwordTranslateImpl::onResult - 位置：")).size(), 1);
    QVERIFY(log.linesWith(QStringLiteral("select me")).isEmpty());
    QCOMPARE(dialog->windowOpacity(), 1.0);
    QVERIFY(controller()->effect()->isRunning());
}

void GetwordTranslateX11Test::emptySelectionShowsNothing()
{
    LogCapture log;
    XDisplayTools::PrimarySelection selection(QString());
    QTRY_VERIFY_WITH_TIMEOUT(!log.linesWith(QStringLiteral("GetWordThread GetHighlightText2 2")).isEmpty(),
                             10000);
    QTRY_VERIFY(!controller()->isReading());
    QCoreApplication::processEvents();
    QVERIFY(!controller()->dialog() || controller()->dialog()->isHidden());
    QVERIFY(log.linesWith(QStringLiteral("处理完成")).isEmpty());
}

void GetwordTranslateX11Test::stoppedIgnoresSelections()
{
    controller()->stop();
    LogCapture log;
    QSignalSpy changes(QGuiApplication::clipboard(), &QClipboard::selectionChanged);
    XDisplayTools::PrimarySelection ignored(QStringLiteral("ignored"));
    QTRY_VERIFY_WITH_TIMEOUT(changes.size() >= 1, 10000);

    // Started again, the next selection is the first one read.
    controller()->start(&m_device);
    XDisplayTools::PrimarySelection taken(QStringLiteral("taken"));
    QTRY_VERIFY_WITH_TIMEOUT(controller()->dialog() && controller()->dialog()->isVisible() &&
                                 controller()->dialog()->sourceText() == QStringLiteral("taken"),
                             10000);
    QCOMPARE(log.linesWith(QStringLiteral("GetWordThread::run()")).size(), 1);
}

KELVARIN_TEST_MAIN(GetwordTranslateX11Test)
#include "tst_app_getwordtranslate_x11.moc"
