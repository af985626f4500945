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

    // What is sent to a host reaches the sockets bound to an address that receives it: ::1
    // counts for "localhost" and "::1", never for 127.0.0.1.
    void ownersByHost_data()
    {
        QTest::addColumn<QByteArray>("table");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QList<qint64>>("owners");
        const QByteArray v6Loopback = row("00000000000000000000000001000000:2335", "0A", "65534");
        const QByteArray v4Loopback = row("0100007F:2335", "0A", "1000");
        const QByteArray v6Any = row("00000000000000000000000000000000:2335", "0A", "7");
        const QByteArray mapped = row("0000000000000000FFFF00000100007F:2335", "0A", "8");
        QTest::newRow("::1 for localhost") << v6Loopback << "localhost" << QList<qint64>{65534};
        QTest::newRow("::1 for ::1") << v6Loopback << "::1" << QList<qint64>{65534};
        QTest::newRow("::1 for [::1]") << v6Loopback << "[::1]" << QList<qint64>{65534};
        QTest::newRow("::1 not for 127.0.0.1") << v6Loopback << "127.0.0.1" << QList<qint64>();
        QTest::newRow("127.0.0.1 for localhost") << v4Loopback << "localhost" << QList<qint64>{1000};
        QTest::newRow("127.0.0.1 not for ::1") << v4Loopback << "[::1]" << QList<qint64>();
        QTest::newRow(":: for ::1") << v6Any << "[::1]" << QList<qint64>{7};
        QTest::newRow(":: for 127.0.0.1") << v6Any << "127.0.0.1" << QList<qint64>{7};
        QTest::newRow("::ffff:127.0.0.1 not for ::1") << mapped << "::1" << QList<qint64>();
        QTest::newRow("both for localhost")
            << v4Loopback + v6Loopback << "localhost" << QList<qint64>{1000, 65534};
        QTest::newRow("other host") << v4Loopback << "example.org" << QList<qint64>();
    }
    void ownersByHost()
    {
        QFETCH(QByteArray, table);
        QFETCH(QString, host);
        QFETCH(QList<qint64>, owners);
        QCOMPARE(LoopbackListener::owners(kHeader + table, 9013, LoopbackListener::Protocol::Tcp, host),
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
