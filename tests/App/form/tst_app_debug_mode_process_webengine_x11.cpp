// Developer mode across real starts of the program (peer_debug_mode_webengine): no start opens a
// debugging port, in developer mode or not, while the developer tools open in the program; leaving
// developer mode restarts the program without it.
#include "ProgramRun.h"
#include "TestMain.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

class TestDebugModeProcess : public QObject
{
    Q_OBJECT

    QString m_log;
    // Every start shares them, and no other run of the program on this machine: its own runtime
    // folder keeps the single-instance guard apart from those of other runs.
    std::unique_ptr<KelvarinTest::UserFolders> m_folders;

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
        QProcessEnvironment env = m_folders->environment();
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
    void developerModeOpensNoPort()
    {
        m_folders = std::make_unique<KelvarinTest::UserFolders>();
        m_log = m_folders->path("home") + QStringLiteral("/debugmode.log");

        // Off at the first start; the logo turns full developer mode on and the developer tools
        // open, with no port either way.
        QVERIFY(runPeer());
        QStringList got = lines();
        QCOMPARE(got.size(), 2);
        QVERIFY2(got.at(0).endsWith(QLatin1String(" listens none level ")), qPrintable(got.at(0)));
        QCOMPARE(got.at(1), QStringLiteral("devtools yes listens none"));

        // The next start is in developer mode: still no port, the tools open; leaving developer
        // mode restarts the program without it.
        QVERIFY(runPeer());
        QTRY_COMPARE_WITH_TIMEOUT(lines().size(), 5, 180000);
        got = lines();
        QVERIFY2(got.at(2).endsWith(QLatin1String(" listens none level vexomode")), qPrintable(got.at(2)));
        QCOMPARE(got.at(3), QStringLiteral("devtools yes listens none"));
        QVERIFY2(got.at(4).endsWith(QLatin1String(" listens none level ")), qPrintable(got.at(4)));
        QVERIFY(got.at(4).section(QLatin1Char(' '), 1, 1) != got.at(2).section(QLatin1Char(' '), 1, 1));
        // The restarted program ends by itself.
        const QString stat =
            QStringLiteral("/proc/") + got.at(4).section(QLatin1Char(' '), 1, 1) + QStringLiteral("/stat");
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

KELVARIN_TEST_MAIN_OWN_DISPLAY(TestDebugModeProcess)
#include "tst_app_debug_mode_process_webengine_x11.moc"
