#include "RunEnv.h"
#include "TestMain.h"
#include "XDisplayTools.h"
#include "XServer.h"
#include "device/DeviceContext.h"
#include "form/floating/TranslationDialog.h"
#include "logic/businessLogic/GetwordTranslateImpl.h"
#include "logic/businessLogic/TranslationDialogEffect.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QtTest>

using namespace KelvarinTest;

namespace {

KelvarinTest::TwoScreenDesktop &desktop()
{
    static KelvarinTest::TwoScreenDesktop twoScreens;
    return twoScreens;
}

// Before main: the application object connects to the two-screen desktop.
const bool s_ownDesktop = desktop().makeCurrent();

} // namespace

// The popup of a selection made on the right-hand screen of two stays on that screen.
class GetwordTranslateScreensTest : public QObject
{
    Q_OBJECT

private slots:
    void popupStaysOnPointerScreen_data();
    void popupStaysOnPointerScreen();
};

void GetwordTranslateScreensTest::popupStaysOnPointerScreen_data()
{
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<QPoint>("topLeft");
    QTest::newRow("left part of the right screen") << QPoint(1000, 100) << QPoint(800, 110);
    QTest::newRow("right end of the right screen") << QPoint(1430, 470) << QPoint(820, 160);
    QTest::newRow("primary screen") << QPoint(100, 100) << QPoint(110, 110);
}

void GetwordTranslateScreensTest::popupStaysOnPointerScreen()
{
    QFETCH(QPoint, pointer);
    QFETCH(QPoint, topLeft);
    QVERIFY(s_ownDesktop);
    QCOMPARE(QGuiApplication::screens().size(), 2);
    DeviceContext device;
    RunEnv::currentDevice = &device;
    GetwordTranslateImpl *controller = GetwordTranslateImpl::getInstance();
    controller->effect()->setTimerDriven(false);
    controller->start(&device);
    QVERIFY(controller->isRunning());
    QCursor::setPos(pointer);
    QTRY_COMPARE(QCursor::pos(), pointer);
    const QString text = QStringLiteral("word %1").arg(QTest::currentDataTag());

    XDisplayTools::PrimarySelection selection(text);

    QTRY_VERIFY_WITH_TIMEOUT(controller->dialog() && controller->dialog()->sourceText() == text, 10000);
    TranslationDialog *dialog = controller->dialog();
    QCOMPARE(dialog->pos(), topLeft);
    QCOMPARE(QGuiApplication::screenAt(dialog->pos()), QGuiApplication::screenAt(pointer));
    controller->stop();
    dialog->hide();
    RunEnv::currentDevice = nullptr;
    QTRY_VERIFY(!controller->isReading());
}

KELVARIN_TEST_MAIN(GetwordTranslateScreensTest)
#include "tst_app_getwordtranslate_screens_x11.moc"
