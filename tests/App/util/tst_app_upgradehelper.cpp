#include "TestMain.h"
#include "util/AppHelper.h"
#include "util/UpgradeHelper.h"

#include <QDir>
#include <QFile>

class TestUpgradeHelper : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QCoreApplication::setApplicationVersion(QStringLiteral("2.0.4"));
        QVERIFY(QDir().mkpath(AppHelper::GetAppDataPath() + QStringLiteral("/config")));
    }

    void currentVersion_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("expected");
        QTest::newRow("newer file") << QByteArray("2.0.5") << "2.0.5";
        QTest::newRow("same version") << QByteArray("2.0.4") << "2.0.4";
        QTest::newRow("older file") << QByteArray("1.9.9") << "2.0.4";
        QTest::newRow("no version") << QByteArray("latest") << "2.0.4";
        QTest::newRow("trimmed") << QByteArray(" 2.1.0\n") << "2.1.0";
        QTest::newRow("missing") << QByteArray() << "2.0.4";
        // Only the parsed version is answered: the rest of the text never reaches file names.
        QTest::newRow("path after version") << QByteArray("9.9.9/../../x\nline2") << "9.9.9";
        QTest::newRow("suffix") << QByteArray("3.0.1-beta") << "3.0.1";
        QTest::newRow("second line") << QByteArray("2.2.0\nrm -rf") << "2.2.0";
        QTest::newRow("control bytes") << QByteArray("2.3\x01\x02") << "2.3";
    }

    void currentVersion()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, expected);
        const QString path = AppHelper::GetAppDataPath() + QStringLiteral("/config/VERSION");
        QFile::remove(path);
        if (!file.isNull()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(file);
        }
        QCOMPARE(UpgradeHelper::instance()->getCurrentVersion(), expected);
    }
};

KELVARIN_TEST_MAIN(TestUpgradeHelper)
#include "tst_app_upgradehelper.moc"
