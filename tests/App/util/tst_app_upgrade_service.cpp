#include "SingleInstance.h"
#include "TestMain.h"
#include "util/UpgradeHelper.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

class TestUpgradeService : public QObject
{
    Q_OBJECT
private slots:
    // The socket lives in the user's private runtime folder, not as a name any user may take.
    void serviceSocketIsPrivate()
    {
        const QString folder = SingleInstanceGuard::runtimeFolder();
        QVERIFY(!folder.isEmpty());
        QCOMPARE(UpgradeHelper::serviceName(), folder + QStringLiteral("/pemor.ai.upgradeservice"));
        QCOMPARE(QFileInfo(folder).ownerId(), uint(::geteuid()));
        QCOMPARE(QFile::permissions(folder) & QFileDevice::Permissions(0x0077), QFileDevice::Permissions());
    }

    void noServiceIsNotReported()
    {
        QLocalServer::removeServer(UpgradeHelper::serviceName());
        QVERIFY(!UpgradeHelper::sendQuitToUpgradeService(1000));
    }

    // The service gets one connection with the indented command text, then the connection closes.
    void quitReachesTheService()
    {
        QLocalServer::removeServer(UpgradeHelper::serviceName());
        QLocalServer service;
        QVERIFY(service.listen(UpgradeHelper::serviceName()));
        QVERIFY(UpgradeHelper::sendQuitToUpgradeService(5000));
        QVERIFY(service.waitForNewConnection(5000));
        QLocalSocket *socket = service.nextPendingConnection();
        QVERIFY(socket);
        QByteArray received = socket->readAll();
        while (socket->state() == QLocalSocket::ConnectedState && socket->waitForReadyRead(1000))
            received += socket->readAll();
        received += socket->readAll();
        QCOMPARE(received, QJsonDocument(QJsonObject{{"command", "quit"}, {"params", QJsonObject()}})
                               .toJson(QJsonDocument::Indented));
        QTRY_COMPARE(socket->state(), QLocalSocket::UnconnectedState);
        QVERIFY(!service.hasPendingConnections());
    }
};

KELVARIN_TEST_MAIN(TestUpgradeService)
#include "tst_app_upgrade_service.moc"
