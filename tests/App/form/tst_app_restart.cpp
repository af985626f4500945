#include "TestMain.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

// The reboot button restarts the program for real: the quit sequence writes the device settings,
// the old process ends and the new one starts once the single-instance guard is free.
class TestRestart : public QObject
{
    Q_OBJECT

private slots:
    void rebootButtonRestartsTheProgram()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString log = dir.filePath(QStringLiteral("restart.log"));
        QProcess first;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KELVARIN_RESTART_LOG"), log);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        first.setProcessEnvironment(env);
        first.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/peer_restart"));
        first.start();
        QVERIFY(first.waitForStarted(30000));
        const qint64 firstPid = first.processId();
        QVERIFY(first.waitForFinished(120000));
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 0);

        const auto lines = [&log] {
            QFile file(log);
            if (!file.open(QIODevice::ReadOnly))
                return QStringList();
            return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        };
        QTRY_COMPARE_WITH_TIMEOUT(lines().size(), 3, 120000);
        const QStringList got = lines();
        QCOMPARE(got.at(0), QStringLiteral("start %1").arg(firstPid));
        QVERIFY(got.at(1).startsWith(QLatin1String("start ")));
        QVERIFY(got.at(1) != got.at(0));
        // The settings changed in memory before the restart were written by the quit sequence.
        QCOMPARE(got.at(2), QStringLiteral("settings Ctrl+R"));
        // The new process ends by itself (gone, or a zombie where nothing reaps it).
        const QString stat = QStringLiteral("/proc/") + got.at(1).mid(6) + QStringLiteral("/stat");
        const auto ended = [&stat] {
            QFile file(stat);
            if (!file.open(QIODevice::ReadOnly))
                return true;
            const QByteArray text = file.readAll();
            return text.mid(text.lastIndexOf(')') + 2, 1) == "Z";
        };
        QTRY_VERIFY_WITH_TIMEOUT(ended(), 60000);
    }
};

KELVARIN_TEST_MAIN(TestRestart)
#include "tst_app_restart.moc"
