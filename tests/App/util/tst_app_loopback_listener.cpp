#include "TestMain.h"
#include "util/LoopbackListener.h"

#include <QTcpServer>
#include <QUdpSocket>

#include <unistd.h>

namespace {

const QByteArray kHeader =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";

QByteArray row(const QByteArray &local, const QByteArray &state, const QByteArray &uid)
{
    return "   0: " + local + " 00000000:0000 " + state + " 00000000:00000000 00:00000000 00000000  " + uid +
           "        0 1 1\n";
}

} // namespace

// The sockets that would receive what is sent to 127.0.0.1 at a port, and their owners.
class TestLoopbackListener : public QObject
{
    Q_OBJECT
private slots:
    void owners_data()
    {
        QTest::addColumn<QByteArray>("table");
        QTest::addColumn<bool>("udp");
        QTest::addColumn<QList<qint64>>("owners");
        // 9013 = 2335
        QTest::newRow("udp on 127.0.0.1")
            << row("0100007F:2335", "07", "65534") << true << QList<qint64>{65534};
        QTest::newRow("udp on any address") << row("00000000:2335", "07", "0") << true << QList<qint64>{0};
        QTest::newRow("udp on ::") << row("00000000000000000000000000000000:2335", "07", "7") << true
                                   << QList<qint64>{7};
        QTest::newRow("udp on ::ffff:127.0.0.1")
            << row("0000000000000000FFFF00000100007F:2335", "07", "8") << true << QList<qint64>{8};
        QTest::newRow("udp on ::1 gets no IPv4")
            << row("00000000000000000000000001000000:2335", "07", "9") << true << QList<qint64>();
        QTest::newRow("udp on another address") << row("0200007F:2335", "07", "9") << true << QList<qint64>();
        QTest::newRow("other port") << row("0100007F:2336", "07", "9") << true << QList<qint64>();
        QTest::newRow("tcp listening") << row("0100007F:2335", "0A", "1000") << false << QList<qint64>{1000};
        QTest::newRow("tcp connection, not listening")
            << row("0100007F:2335", "01", "1000") << false << QList<qint64>();
        QTest::newRow("tcp TIME_WAIT") << row("0100007F:2335", "06", "0") << false << QList<qint64>();
        QTest::newRow("udp connected") << row("0100007F:2335", "01", "65534") << true << QList<qint64>{65534};
        QTest::newRow("udp connected beside an unconnected one")
            << row("0100007F:2335", "07", "0") + row("0100007F:2335", "01", "65534") << true
            << QList<qint64>{0, 65534};
        QTest::newRow("two owners") << row("0100007F:2335", "07", "0") + row("00000000:2335", "07", "65534")
                                    << true << QList<qint64>{0, 65534};
        QTest::newRow("unreadable uid") << row("0100007F:2335", "07", "x") << true << QList<qint64>{-1};
        QTest::newRow("short row") << QByteArray("   0: 0100007F:2335 00000000:0000 07\n") << true
                                   << QList<qint64>();
    }
    void owners()
    {
        QFETCH(QByteArray, table);
        QFETCH(bool, udp);
        QFETCH(QList<qint64>, owners);
        QCOMPARE(
            LoopbackListener::owners(kHeader + table, 9013,
                                     udp ? LoopbackListener::Protocol::Udp : LoopbackListener::Protocol::Tcp),
            owners);
    }

    // The program's own sockets are its user's; a port nobody listens on is not.
    void ownSockets()
    {
        QTcpServer tcp;
        QVERIFY(tcp.listen(QHostAddress::LocalHost, 0));
        QUdpSocket udp;
        QVERIFY(udp.bind(QHostAddress(QHostAddress::LocalHost), 0));
        QString why;
        QVERIFY2(LoopbackListener::ownedByThisUser(LoopbackListener::Protocol::Tcp, tcp.serverPort(), &why),
                 qPrintable(why));
        QVERIFY2(LoopbackListener::ownedByThisUser(LoopbackListener::Protocol::Udp, udp.localPort(), &why),
                 qPrintable(why));
        const quint16 closed = tcp.serverPort();
        tcp.close();
        QVERIFY(!LoopbackListener::ownedByThisUser(LoopbackListener::Protocol::Tcp, closed, &why));
        QVERIFY(why.contains(QStringLiteral("nothing listens")));
    }
};

KELVARIN_TEST_MAIN(TestLoopbackListener)
#include "tst_app_loopback_listener.moc"
