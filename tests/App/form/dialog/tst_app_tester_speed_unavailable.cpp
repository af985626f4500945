#include "LogCapture.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "form/dialog/TesterSpeedDialog.h"
#include "qui/Toast.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

using namespace KelvarinTest;

namespace {

// This test runs from a folder of its own; its "plugins" folder starts empty, and the plug-in of
// the wrong interface built beside it ("probe") is put there by the test.
QString pluginsDir()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/plugins");
}

QString probe()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/probe/Velotr.so");
}

} // namespace

class TestTesterSpeedUnavailable : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        Configurations::get()->load();
        QDir(pluginsDir()).removeRecursively();
        QVERIFY(QFile::exists(probe()));
    }
    void cleanupTestCase() { QDir(pluginsDir()).removeRecursively(); }

    // A plug-in file that is missing, then one of the wrong interface: each press reports the
    // plug-in as unavailable, and the dialog goes on.
    void pluginFailuresStayInTheSlot()
    {
        Configurations::get()->appConfig.serverList = QStringLiteral("a.test;b.test");
        Configurations::get()->appConfig.appServer = QStringLiteral("a.test");
        TesterSpeedDialog dialog;
        auto *best = dialog.findChild<QLineEdit *>(QStringLiteral("leBestServer"));
        auto *result = dialog.findChild<QLabel *>(QStringLiteral("lbResult"));
        best->setText(QStringLiteral("unchanged"));
        QSignalSpy tips(Toast::instance(), &Toast::tipRequested);
        LogCapture log(QsLogging::WarnLevel);

        dialog.findChild<QPushButton *>(QStringLiteral("pbChooseServer"))->click();
        dialog.findChild<QPushButton *>(QStringLiteral("pbTestServer"))->click();
        QCOMPARE(log.linesWith(QStringLiteral("the speed-test plug-in is not available")).size(), 2);

        QVERIFY(QDir().mkpath(pluginsDir()));
        QVERIFY(QFile::copy(probe(), pluginsDir() + QStringLiteral("/Velotr.so")));
        dialog.findChild<QPushButton *>(QStringLiteral("pbChooseServer"))->click();
        const QStringList lines = log.linesWith(QStringLiteral("the speed-test plug-in is not available"));
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines.last().contains(QStringLiteral("Fail to qobject_cast")), qPrintable(lines.last()));

        QCOMPARE(tips.size(), 3);
        for (const QList<QVariant> &tip : qAsConst(tips)) {
            QCOMPARE(tip.at(0).toInt(), 1);
            QCOMPARE(tip.at(1).toString(), QStringLiteral("测速插件不可用"));
        }
        QCOMPARE(best->text(), QStringLiteral("unchanged"));
        QCOMPARE(result->text(), QString());
    }
};

KELVARIN_TEST_MAIN(TestTesterSpeedUnavailable)
#include "tst_app_tester_speed_unavailable.moc"
