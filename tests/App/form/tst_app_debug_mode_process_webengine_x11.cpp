// Developer mode across real starts of the program (peer_debug_mode_webengine): the browser's
// debugging port opens only at a start with developer mode on, and leaving it restarts the
// program without it.
#include "TestMain.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

class TestDebugModeProcess : public QObject
{
    Q_OBJECT

    QString m_log;

    QStringList lines() const
    {
        QFile file(m_log);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    bool runPeer()
    {
        QProcess peer;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KELVARIN_DEBUG_MODE_LOG"), m_log);
        peer.setProcessEnvironment(env);
        peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        peer.setProgram(QCoreApplication::applicationDirPath() +
                        QStringLiteral("/peer_debug_mode_webengine"));
        peer.start();
        if (!peer.waitForStarted(30000) || !peer.waitForFinished(180000))
            return false;
        return peer.exitStatus() == QProcess::NormalExit && peer.exitCode() == 0;
    }

private slots:
    void debugPortFollowsDeveloperMode()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        m_log = dir.filePath(QStringLiteral("debugmode.log"));

        // Off at the first start: no port; the logo turns full developer mode on, the developer
        // tools open without a port.
        QVERIFY(runPeer());
        QStringList got = lines();
        QCOMPARE(got.size(), 2);
        QVERIFY2(got.at(0).endsWith(QLatin1String(" port no level ")), qPrintable(got.at(0)));
        QCOMPARE(got.at(1), QStringLiteral("devtools yes port no"));

        // The next start listens; leaving developer mode restarts the program without it.
        QVERIFY(runPeer());
        QTRY_COMPARE_WITH_TIMEOUT(lines().size(), 4, 180000);
        got = lines();
        QVERIFY2(got.at(2).endsWith(QLatin1String(" port yes level vexomode")), qPrintable(got.at(2)));
        QVERIFY2(got.at(3).endsWith(QLatin1String(" port no level ")), qPrintable(got.at(3)));
        QVERIFY(got.at(3).section(QLatin1Char(' '), 1, 1) != got.at(2).section(QLatin1Char(' '), 1, 1));
        // The restarted program ends by itself and frees the port.
        const QString stat =
            QStringLiteral("/proc/") + got.at(3).section(QLatin1Char(' '), 1, 1) + QStringLiteral("/stat");
        const auto ended = [&stat] {
            QFile file(stat);
            if (!file.open(QIODevice::ReadOnly))
                return true;
            const QByteArray text = file.readAll();
            return text.mid(text.lastIndexOf(')') + 2, 1) == "Z";
        };
        QTRY_VERIFY_WITH_TIMEOUT(ended(), 120000);
    }
};

KELVARIN_TEST_MAIN(TestDebugModeProcess)
#include "tst_app_debug_mode_process_webengine_x11.moc"
