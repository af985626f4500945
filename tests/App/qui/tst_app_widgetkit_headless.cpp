#include "LogCapture.h"
#include "TestMain.h"
#include "qui/QUIHelper.h"
#include "qui/Toast.h"

#include <QCoreApplication>
#include <QSignalSpy>

using KelvarinTest::LogCapture;

// Without a widget application the kit builds no widget: boxes keep the logging default and
// tips only reach their listeners.
class TestWidgetKitHeadless : public QObject
{
    Q_OBJECT
private slots:
    void messageBoxIsLogged()
    {
        QUIHelper::setMessageBoxHandler(QUIHelper::widgetMessageBox());
        LogCapture log(QsLogging::WarnLevel);
        QCOMPARE(QUIHelper::askQuestion(QStringLiteral("no screen here")), 0);
        QCOMPARE(QUIHelper::showQuestion(QStringLiteral("nor here")), false);
        QCOMPARE(log.linesWith(QStringLiteral("no screen here")).size(), 1);
        QCOMPARE(log.linesWith(QStringLiteral("nor here")).size(), 1);
    }

    void tipHasNoBox()
    {
        QSignalSpy tips(Toast::instance(), &Toast::tipRequested);
        Toast::showTip(0, QStringLiteral("headless"), 1000);
        QCOMPARE(tips.size(), 1);
        QCOMPARE(Toast::instance()->dialog(), nullptr);
        QCOMPARE(Toast::instance()->hideTimerId(), 0);
    }
};

int main(int argc, char *argv[])
{
    KelvarinTest::isolateUserFolders();
    QCoreApplication app(argc, argv);
    TestWidgetKitHeadless tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_app_widgetkit_headless.moc"
