#include "TestMain.h"

#include <QProcess>

// The end of Qt's network bearer thread: Qt gives up waiting for a thread held up past the
// application object, and the program waits for it before its static objects go.
class TestNetworkShutdown : public QObject
{
    Q_OBJECT

private slots:
    void heldThreadOutlivesTheApplication();
    void programWaitsForTheThread();
    void sharedManagerEndsBeforeTheApplication();

private:
    static QByteArray runPeer(const QString &mode, int *exitCode, QProcess::ExitStatus *status);
};

QByteArray TestNetworkShutdown::runPeer(const QString &mode, int *exitCode, QProcess::ExitStatus *status)
{
    QProcess peer;
    peer.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/peer_network_shutdown"));
    peer.setArguments({mode});
    peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Qt never deletes the thread object it gave up waiting for.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    peer.setProcessEnvironment(environment);
    peer.start();
    if (!peer.waitForFinished(120000))
        peer.kill();
    *exitCode = peer.exitCode();
    *status = peer.exitStatus();
    return peer.readAllStandardOutput();
}

void TestNetworkShutdown::heldThreadOutlivesTheApplication()
{
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    const QByteArray out = runPeer(QStringLiteral("leave"), &exitCode, &status);
    QCOMPARE(status, QProcess::NormalExit);
    QCOMPARE(exitCode, 0);
    QCOMPARE(out, QByteArray("running after the application: 1\n"));
}

void TestNetworkShutdown::programWaitsForTheThread()
{
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    const QByteArray out = runPeer(QStringLiteral("await"), &exitCode, &status);
    // A thread left running meets the static objects gone: the program crashes on its way out.
    QCOMPARE(status, QProcess::NormalExit);
    QCOMPARE(exitCode, 0);
    QCOMPARE(out, QByteArray("running after the application: 1\nrunning after the wait: 0\n"));
}

// The GUI thread's shared manager, and with it its network thread, ends while the application
// object still exists: a network thread delivering an event as the application object goes
// crashed the program at its end.
void TestNetworkShutdown::sharedManagerEndsBeforeTheApplication()
{
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    const QByteArray out = runPeer(QStringLiteral("manager"), &exitCode, &status);
    QCOMPARE(status, QProcess::NormalExit);
    QCOMPARE(exitCode, 0);
    QCOMPARE(out, QByteArray("manager gone before the application: 1\n"));
}

KELVARIN_TEST_MAIN(TestNetworkShutdown)
#include "tst_app_network_shutdown.moc"
