// "sdk/quit" sent by an outside client (curl) through the local REST server of a running program.
#include "ProgramRun.h"
#include "TestMain.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>

using namespace KelvarinTest;

class TestSdkRest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("curl")).isEmpty())
            QSKIP("curl is not installed");
    }

    void quitFromAnOutsideClient()
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        UserFolders folders;
        QProcessEnvironment env;
        env.insert(QStringLiteral("KELVARIN_REST_PORT"), QString::number(port));
        // The client and the program share the loopback: no network of the program's own.
        ProgramRun program(folders, {}, env,
                           QCoreApplication::applicationDirPath() + QStringLiteral("/peer_sdk_rest"),
                           QString(), false);
        QVERIFY2(program.waitFor(QStringLiteral("rest %1\n").arg(port)),
                 qPrintable(program.collect().right(4000)));
        QFile tokenFile(folders.runtime() + QStringLiteral("/kelvarin-local-token"));
        QVERIFY(tokenFile.open(QIODevice::ReadOnly));
        const QString token = QString::fromLatin1(tokenFile.readAll()).trimmed();
        QVERIFY(!token.isEmpty());

        QProcess curl;
        curl.start(QStringLiteral("curl"),
                   {QStringLiteral("-sS"), QStringLiteral("-m"), QStringLiteral("60"), QStringLiteral("-w"),
                    QStringLiteral("\n%{http_code}"), QStringLiteral("-H"),
                    QStringLiteral("Authorization: Bearer ") + token,
                    QStringLiteral("http://127.0.0.1:%1/api/sdk/quit").arg(port)});
        QVERIFY(curl.waitForFinished(90000));
        QCOMPARE(curl.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(curl.readAllStandardOutput()),
                 QStringLiteral("{\"code\":0,\"message\":\"退出\",\"request\":\"sdk/quit\"}\n200"));

        // The quit sequence runs to its end and the program leaves cleanly.
        const int exitCode = program.finish();
        QVERIFY2(exitCode == 0,
                 qPrintable(QStringLiteral("exit %1\n").arg(exitCode) + program.output.right(4000)));
        QVERIFY2(
            program.output.contains(QStringLiteral("Quit step: release the window and end the event loop")),
            qPrintable(program.output.right(4000)));
    }
};

KELVARIN_TEST_MAIN(TestSdkRest)
#include "tst_app_sdk_rest.moc"
