#include "LogCapture.h"
#include "MimeAttachment.h"
#include "MimeMessage.h"
#include "MimeText.h"
#include "ScriptedTcpPeer.h"
#include "SmtpClient.h"
#include "SmtpServer.h"
#include "TestMain.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>

#include <memory>

using KelvarinTest::ScriptedTcpPeer;
using KelvarinTest::SmtpServer;

namespace {

const QByteArray testUser = "feedback@kelvarin.test";
const QByteArray testPassword = "s3cret-Pa55word";
const int longWait = 30000;

std::unique_ptr<SmtpClient> clientFor(quint16 port, SmtpClient::ConnectionType type,
                                      const QSslCertificate &trusted = QSslCertificate())
{
    auto client = std::make_unique<SmtpClient>(QStringLiteral("127.0.0.1"), port, type);
    if (auto *socket = qobject_cast<QSslSocket *>(client->getSocket())) {
        QSslConfiguration configuration = socket->sslConfiguration();
        // The test's certificate is the only one trusted.
        configuration.setCaCertificates(trusted.isNull() ? QList<QSslCertificate>()
                                                         : QList<QSslCertificate>{trusted});
        socket->setSslConfiguration(configuration);
    }
    return client;
}

QList<SmtpClient::SmtpError> errorsOf(const QSignalSpy &spy)
{
    QList<SmtpClient::SmtpError> errors;
    for (const QList<QVariant> &arguments : spy)
        errors << arguments.at(0).value<SmtpClient::SmtpError>();
    return errors;
}

// Python's own mail parser on a received message: the first part's text and the second
// part's file name, size and SHA-256.
QJsonObject parsedByPython(const QByteArray &data)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("mail.eml")));
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        return QJsonObject();
    file.close();
    const QString script = QStringLiteral(
        "import sys, json, hashlib, email\n"
        "from email import policy\n"
        "m = email.message_from_bytes(open(sys.argv[1], 'rb').read(), policy=policy.default)\n"
        "parts = [p for p in m.walk() if not p.is_multipart()]\n"
        "payload = parts[1].get_payload(decode=True)\n"
        "print(json.dumps({'count': len(parts), 'text': parts[0].get_content(), 'name': "
        "parts[1].get_filename(),\n"
        "                  'size': len(payload), 'sha256': hashlib.sha256(payload).hexdigest(),\n"
        "                  'to': str(m['To']), 'subject': str(m['Subject'])}))\n");
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, file.fileName()});
    if (!python.waitForFinished(60000))
        return QJsonObject();
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// A server of the given mode with the test's account.
SmtpServer::Options accountOptions(SmtpServer::Mode mode)
{
    SmtpServer::Options options;
    options.mode = mode;
    options.user = testUser;
    options.password = testPassword;
    return options;
}

// A scripted peer that greets and answers the EHLO, for a client that then reaches ReadyState.
void greetAndAnswerEhlo(ScriptedTcpPeer &peer)
{
    peer.send("220 scripted ESMTP\r\n");
    peer.expectLine();
    peer.send("250-scripted\r\n250 SIZE 1000000\r\n");
}

} // namespace

class TestCommSmtpClient : public QObject
{
    Q_OBJECT

private slots:
    void replyParser_data();
    void replyParser();
    void replyParserLimit();
    void initTestCase();
    void sslLoginDeliversTextAndAttachment_data();
    void sslLoginDeliversTextAndAttachment();
    void startTlsWithAuthPlain();
    void envelopeRecipients();
    void bodyLineEndsAndDots();
    void failures_data();
    void failures();
    void droppedSessionStartsOver();
    void silentServerEndsWaits();
    void repliesSplitOrMerged_data();
    void repliesSplitOrMerged();
    void strayBytesAfterStartTlsAreDropped();
    void oversizedReplyIsAnError();
    void noLoginOverPlainTcp();
    void unsafeMessagesAreRefusedBeforeMailFrom_data();
    void unsafeMessagesAreRefusedBeforeMailFrom();

private:
    QTemporaryDir m_dir;
};

void TestCommSmtpClient::replyParser_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<int>>("codes");
    QTest::addColumn<QString>("lastText");
    QTest::newRow("one line") << QByteArray("220 ready\r\n") << QList<int>{220}
                              << QStringLiteral("220 ready\r\n");
    QTest::newRow("continued") << QByteArray("250-a\r\n250-b\r\n250 c\r\n") << QList<int>{250}
                               << QStringLiteral("250-a\r\n250-b\r\n250 c\r\n");
    QTest::newRow("two replies") << QByteArray("220 hi\r\n250 ok\r\n") << QList<int>{220, 250}
                                 << QStringLiteral("250 ok\r\n");
    QTest::newRow("three digits alone")
        << QByteArray("354\r\n") << QList<int>{354} << QStringLiteral("354\r\n");
    QTest::newRow("unfinished line") << QByteArray("250 no line end") << QList<int>() << QString();
    QTest::newRow("unfinished reply") << QByteArray("250-more to come\r\n") << QList<int>() << QString();
    QTest::newRow("not a code") << QByteArray("+12 odd\r\n") << QList<int>{0}
                                << QStringLiteral("+12 odd\r\n");
}

void TestCommSmtpClient::replyParser()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QList<int>, codes);
    QFETCH(QString, lastText);
    // Whole, and one byte per read: the same replies.
    for (const bool byteWise : {false, true}) {
        SmtpReplyParser parser;
        if (byteWise) {
            for (const char c : bytes)
                QVERIFY(parser.feed(QByteArray(1, c)));
        } else {
            QVERIFY(parser.feed(bytes));
        }
        QList<int> seen;
        QString text;
        while (parser.hasReply()) {
            const SmtpReplyParser::Reply reply = parser.takeReply();
            seen << reply.code;
            text = reply.text;
        }
        QCOMPARE(seen, codes);
        QCOMPARE(text, lastText);
    }
}

void TestCommSmtpClient::replyParserLimit()
{
    SmtpReplyParser parser;
    const QByteArray line = "250-" + QByteArray(1018, 'x') + "\r\n";
    for (int i = 0; i < (SmtpReplyParser::MaxReplySize - 100) / line.size(); ++i)
        QVERIFY(parser.feed(line));
    QVERIFY(parser.feed("250 end\r\n"));
    QVERIFY(parser.hasReply());
    QCOMPARE(parser.takeReply().code, 250);

    QVERIFY(!parser.feed(QByteArray(SmtpReplyParser::MaxReplySize + 1, 'x')));
    QVERIFY(parser.overflowed());
    QVERIFY(!parser.feed("250 ok\r\n"));
    parser.clear();
    QVERIFY(parser.feed("250 ok\r\n"));
    QCOMPARE(parser.takeReply().code, 250);
}

void TestCommSmtpClient::initTestCase()
{
    if (!SmtpServer::available())
        QSKIP("python3-aiosmtpd or openssl is not installed");
    QVERIFY(QSslSocket::supportsSsl());
}

void TestCommSmtpClient::sslLoginDeliversTextAndAttachment_data()
{
    QTest::addColumn<QByteArray>("fileBytes");
    QByteArray everyByte;
    for (int i = 0; i < 1024 * 1024; ++i)
        everyByte += char(i % 256);
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("57 bytes") << QByteArray(57, 'x');
    QTest::newRow("58 bytes") << QByteArray(58, '\n');
    QTest::newRow("1 MB of every byte value") << everyByte;
}

void TestCommSmtpClient::sslLoginDeliversTextAndAttachment()
{
    QFETCH(QByteArray, fileBytes);
    SmtpServer server;
    SmtpServer::Options options;
    options.mode = SmtpServer::Ssl;
    options.user = testUser;
    options.password = testPassword;
    QVERIFY2(server.start(options), qPrintable(server.errorString()));

    QFile file(m_dir.filePath(QStringLiteral("a.log")));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(fileBytes), qint64(fileBytes.size()));
    file.close();

    MimeMessage message;
    message.setSender(EmailAddress(QStringLiteral("app@kelvarin.test"), QStringLiteral("Kelvarin")));
    message.addTo(EmailAddress(QStringLiteral("service@kelvarin.test")));
    message.setSubject(QStringLiteral("Feedback"));
    message.addPart(new MimeText(QStringLiteral("hello")));
    message.addPart(new MimeAttachment(&file));

    KelvarinTest::LogCapture log(QsLogging::TraceLevel);
    auto client = clientFor(server.port(), SmtpClient::SslConnection, server.certificate());
    QSignalSpy errors(client.get(), &SmtpClient::error);
    client->connectToHost();
    QVERIFY(client->waitForReadyConnected(longWait));
    client->login(QString::fromUtf8(testUser), QString::fromUtf8(testPassword), SmtpClient::AuthLogin);
    QVERIFY(client->waitForAuthenticated(longWait));
    QVERIFY(client->getUser().isEmpty());
    QVERIFY(!client->hasPassword());
    client->sendMail(&message);
    QVERIFY(client->waitForMailSent(60000));
    QVERIFY2(errors.isEmpty(), qPrintable(client->getResponseText()));
    QCOMPARE(client->getState(), SmtpClient::ReadyState);

    QTRY_VERIFY_WITH_TIMEOUT(!server.sessions().isEmpty() && !server.sessions().constLast().data.isEmpty(),
                             longWait);
    const SmtpServer::Session session = server.sessions().constLast();
    QCOMPARE(session.ehloName, QStringLiteral("localhost"));
    QCOMPARE(session.authMechanism, QStringLiteral("LOGIN"));
    QCOMPARE(session.auth, 1);
    QCOMPARE(session.mailFrom, QStringLiteral("app@kelvarin.test"));
    QCOMPARE(session.recipients, QStringList{QStringLiteral("service@kelvarin.test")});
    QCOMPARE(session.data.size(), 1);
    QCOMPARE(session.data.first(), message.toString().toUtf8() + "\r\n");

    const QJsonObject parsed = parsedByPython(session.data.first());
    QCOMPARE(parsed.value(QStringLiteral("count")).toInt(), 2);
    QCOMPARE(parsed.value(QStringLiteral("text")).toString(), QStringLiteral("hello"));
    QCOMPARE(parsed.value(QStringLiteral("name")).toString(), QStringLiteral("a.log"));
    QCOMPARE(parsed.value(QStringLiteral("size")).toInt(), fileBytes.size());
    QCOMPARE(parsed.value(QStringLiteral("sha256")).toString(),
             QString::fromLatin1(QCryptographicHash::hash(fileBytes, QCryptographicHash::Sha256).toHex()));

    // The log shows the exchange, never the secret.
    QVERIFY(!log.linesWith(QStringLiteral("SMTP > AUTH LOGIN")).isEmpty());
    QVERIFY(log.linesWith(QString::fromUtf8(testPassword)).isEmpty());
    QVERIFY(log.linesWith(QString::fromLatin1(testPassword.toBase64())).isEmpty());
    QVERIFY(log.linesWith(QString::fromLatin1(testUser.toBase64())).isEmpty());

    client->quit();
    QTRY_COMPARE_WITH_TIMEOUT(client->getState(), SmtpClient::UnconnectedState, longWait);
}

void TestCommSmtpClient::startTlsWithAuthPlain()
{
    SmtpServer server;
    QVERIFY2(server.start(accountOptions(SmtpServer::StartTls)), qPrintable(server.errorString()));

    MimeMessage message;
    message.setSender(EmailAddress(QStringLiteral("app@kelvarin.test")));
    message.addTo(EmailAddress(QStringLiteral("service@kelvarin.test")));
    message.setSubject(QStringLiteral("Über STARTTLS"));
    message.setHeaderEncoding(MimePart::_Base64);
    message.addPart(new MimeText(QStringLiteral("Grüße")));

    KelvarinTest::LogCapture log(QsLogging::TraceLevel);
    auto client = clientFor(server.port(), SmtpClient::TlsConnection, server.certificate());
    QSignalSpy errors(client.get(), &SmtpClient::error);
    client->connectToHost();
    QVERIFY(client->waitForReadyConnected(longWait));
    QVERIFY(qobject_cast<QSslSocket *>(client->getSocket())->isEncrypted());
    client->login(QString::fromUtf8(testUser), QString::fromUtf8(testPassword), SmtpClient::AuthPlain);
    QVERIFY(client->waitForAuthenticated(longWait));
    QVERIFY(client->getUser().isEmpty());
    QVERIFY(!client->hasPassword());
    client->sendMail(&message);
    QVERIFY(client->waitForMailSent(60000));
    QVERIFY(errors.isEmpty());

    QTRY_VERIFY_WITH_TIMEOUT(!server.sessions().isEmpty() && !server.sessions().constLast().data.isEmpty(),
                             longWait);
    const SmtpServer::Session session = server.sessions().constLast();
    QCOMPARE(session.ehloCount, 2);
    QCOMPARE(session.ehloName, QStringLiteral("localhost"));
    QVERIFY(session.ehloOverTls);
    QCOMPARE(session.authMechanism, QStringLiteral("PLAIN"));
    QCOMPARE(session.auth, 1);
    QCOMPARE(session.data.first(), message.toString().toUtf8() + "\r\n");

    const QByteArray plainToken = QByteArray('\0' + testUser + '\0' + testPassword).toBase64();
    QVERIFY(!log.linesWith(QStringLiteral("SMTP > AUTH PLAIN")).isEmpty());
    QVERIFY(log.linesWith(QString::fromLatin1(plainToken)).isEmpty());
    QVERIFY(log.linesWith(QString::fromUtf8(testPassword)).isEmpty());
}

void TestCommSmtpClient::envelopeRecipients()
{
    SmtpServer server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));

    MimeMessage message;
    message.setSender(EmailAddress(QStringLiteral("app@kelvarin.test")));
    message.addTo(EmailAddress(QStringLiteral("first@kelvarin.test"), QStringLiteral("First")));
    message.addTo(EmailAddress(QStringLiteral("second@kelvarin.test")));
    message.addBcc(EmailAddress(QStringLiteral("blind@kelvarin.test"), QStringLiteral("Blind")));
    message.addPart(new MimeText(QStringLiteral("two To and one Bcc")));

    auto client = clientFor(server.port(), SmtpClient::TcpConnection);
    client->connectToHost();
    QVERIFY(client->waitForReadyConnected(longWait));
    client->sendMail(&message);
    QVERIFY(client->waitForMailSent(longWait));

    QTRY_VERIFY_WITH_TIMEOUT(!server.sessions().isEmpty() && !server.sessions().constLast().data.isEmpty(),
                             longWait);
    const SmtpServer::Session session = server.sessions().constLast();
    QCOMPARE(session.recipients,
             (QStringList{QStringLiteral("first@kelvarin.test"), QStringLiteral("second@kelvarin.test"),
                          QStringLiteral("blind@kelvarin.test")}));
    const QByteArray data = session.data.first();
    QVERIFY(data.contains("\r\nTo: First <first@kelvarin.test>, <second@kelvarin.test>\r\n"));
    QVERIFY(!data.contains("\r\nCc:"));
    QVERIFY(!data.contains("blind"));
    QVERIFY(!data.contains("Blind"));

    // A second mail over the same connection starts the recipient lists again.
    client->sendMail(&message);
    QTRY_VERIFY_WITH_TIMEOUT(server.sessions().constLast().data.size() == 2, longWait);
    QCOMPARE(server.sessions().constLast().recipients.size(), 6);

    QVERIFY(client->waitForMailSent(longWait));
    client->reset();
    QVERIFY(client->waitForReset(longWait));
    QCOMPARE(client->getState(), SmtpClient::ReadyState);
}

void TestCommSmtpClient::bodyLineEndsAndDots()
{
    SmtpServer server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));

    const QString text = QStringLiteral(".\nfirst\r\n..second\rthird\n.\r\nMAIL FROM:<x@y>\nlast .");
    const QString sent = QStringLiteral(".\r\nfirst\r\n..second\r\nthird\r\n.\r\nMAIL FROM:<x@y>\r\nlast .");
    MimeMessage message;
    message.setSender(EmailAddress(QStringLiteral("app@kelvarin.test")));
    message.addTo(EmailAddress(QStringLiteral("service@kelvarin.test")));
    message.addPart(new MimeText(text));

    auto client = clientFor(server.port(), SmtpClient::TcpConnection);
    client->connectToHost();
    QVERIFY(client->waitForReadyConnected(longWait));
    client->sendMail(&message);
    QVERIFY(client->waitForMailSent(longWait));
    client->quit();
    QTRY_COMPARE_WITH_TIMEOUT(client->getState(), SmtpClient::UnconnectedState, longWait);

    const QList<SmtpServer::Session> sessions = server.sessions();
    QCOMPARE(sessions.size(), 1);
    QCOMPARE(sessions.first().data.size(), 1);
    QCOMPARE(sessions.first().recipients.size(), 1);
    QString expected = message.toString();
    expected.replace(text, sent);
    QCOMPARE(sessions.first().data.first(), expected.toUtf8() + "\r\n");
}

void TestCommSmtpClient::failures_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<int>("expectedError");
    QTest::newRow("535 to the password") << QStringLiteral("wrong password") << int(SmtpClient::ClientError);
    QTest::newRow("RCPT refused") << QStringLiteral("refused recipient") << int(SmtpClient::ClientError);
    QTest::newRow("451 to the data") << QStringLiteral("451") << int(SmtpClient::ServerError);
    QTest::newRow("closed during DATA") << QStringLiteral("close") << int(SmtpClient::SocketError);
    QTest::newRow("untrusted certificate") << QStringLiteral("untrusted") << int(SmtpClient::SocketError);
}

void TestCommSmtpClient::failures()
{
    QFETCH(QString, scenario);
    QFETCH(int, expectedError);

    SmtpServer server;
    SmtpServer::Options options;
    options.mode = SmtpServer::Ssl;
    options.user = testUser;
    options.password = testPassword;
    options.refusedRecipients << QStringLiteral("nobody@kelvarin.test");
    if (scenario == QLatin1String("451"))
        options.dataReply = SmtpServer::TemporaryFailure;
    else if (scenario == QLatin1String("close"))
        options.dataReply = SmtpServer::CloseConnection;
    QVERIFY2(server.start(options), qPrintable(server.errorString()));

    MimeMessage message;
    message.setSender(EmailAddress(QStringLiteral("app@kelvarin.test")));
    message.addTo(EmailAddress(scenario == QLatin1String("refused recipient")
                                   ? QStringLiteral("nobody@kelvarin.test")
                                   : QStringLiteral("service@kelvarin.test")));
    message.addPart(new MimeText(QStringLiteral("hello")));

    const bool untrusted = scenario == QLatin1String("untrusted");
    auto client = clientFor(server.port(), SmtpClient::SslConnection,
                            untrusted ? QSslCertificate() : server.certificate());
    QSignalSpy errors(client.get(), &SmtpClient::error);
    QSignalSpy sent(client.get(), &SmtpClient::mailSent);
    client->connectToHost();
    if (untrusted) {
        QVERIFY(!client->waitForReadyConnected(longWait));
        QCOMPARE(errorsOf(errors).value(0), SmtpClient::SocketError);
        client->login(QString::fromUtf8(testUser), QString::fromUtf8(testPassword), SmtpClient::AuthLogin);
        QVERIFY(!client->waitForAuthenticated(longWait));
        for (const SmtpServer::Session &session : server.sessions()) {
            QCOMPARE(session.auth, -1);
            QVERIFY(session.ehloName.isEmpty());
        }
        return;
    }
    QVERIFY(client->waitForReadyConnected(longWait));
    const QString password = scenario == QLatin1String("wrong password") ? QStringLiteral("wrong")
                                                                         : QString::fromUtf8(testPassword);
    client->login(QString::fromUtf8(testUser), password, SmtpClient::AuthLogin);
    if (scenario == QLatin1String("wrong password")) {
        QVERIFY(!client->waitForAuthenticated(longWait));
        QCOMPARE(client->getResponseCode(), 535);
        QCOMPARE(errorsOf(errors), QList<SmtpClient::SmtpError>{SmtpClient::SmtpError(expectedError)});
        return;
    }
    QVERIFY(client->waitForAuthenticated(longWait));
    client->sendMail(&message);
    QVERIFY(!client->waitForMailSent(longWait));
    QVERIFY(!errorsOf(errors).isEmpty());
    QCOMPARE(errorsOf(errors).first(), SmtpClient::SmtpError(expectedError));
    QVERIFY(sent.isEmpty());
}

// The server drops the connection mid-session: the client reports the disconnection, keeps no
// state of the lost session, and a new connection goes through greeting and login again.
void TestCommSmtpClient::droppedSessionStartsOver()
{
    SmtpServer server;
    SmtpServer::Options options = accountOptions(SmtpServer::Ssl);
    options.dataReply = SmtpServer::CloseConnection;
    QVERIFY2(server.start(options), qPrintable(server.errorString()));

    MimeMessage message;
    message.setSender(EmailAddress(QStringLiteral("app@kelvarin.test")));
    message.addTo(EmailAddress(QStringLiteral("service@kelvarin.test")));
    message.addPart(new MimeText(QStringLiteral("hello")));

    auto client = clientFor(server.port(), SmtpClient::SslConnection, server.certificate());
    QSignalSpy connected(client.get(), &SmtpClient::connected);
    QSignalSpy disconnected(client.get(), &SmtpClient::disconnected);
    for (int round = 1; round <= 2; ++round) {
        client->connectToHost();
        QVERIFY(client->waitForReadyConnected(longWait));
        QCOMPARE(connected.count(), round);
        client->login(QString::fromUtf8(testUser), QString::fromUtf8(testPassword), SmtpClient::AuthLogin);
        QVERIFY(client->waitForAuthenticated(longWait));
        client->sendMail(&message);
        QVERIFY(!client->waitForMailSent(longWait));
        QTRY_COMPARE_WITH_TIMEOUT(disconnected.count(), round, longWait);
        QCOMPARE(client->getState(), SmtpClient::UnconnectedState);
        // Nothing is taken for ready, logged in or sent on the lost connection.
        QVERIFY(!client->waitForReadyConnected(longWait));
        QVERIFY(!client->waitForAuthenticated(longWait));
        client->sendMail(&message);
        QVERIFY(!client->waitForMailSent(longWait));
    }
    const QList<SmtpServer::Session> sessions = server.sessions();
    QCOMPARE(sessions.size(), 2);
    for (const SmtpServer::Session &session : sessions) {
        QCOMPARE(session.ehloCount, 1);
        QCOMPARE(session.auth, 1);
    }
}

void TestCommSmtpClient::silentServerEndsWaits()
{
    ScriptedTcpPeer peer;
    QVERIFY(peer.listen());
    auto client = clientFor(peer.port(), SmtpClient::TcpConnection);
    QCOMPARE(client->getDefaultWaitTimeout(), SmtpClient::DefaultWaitTimeout);
    client->connectToHost();
    QVERIFY(!client->waitForReadyConnected(300));
    QVERIFY(peer.hasClient());
    // A wait without a positive time-out ends at the default.
    client->setDefaultWaitTimeout(300);
    QCOMPARE(client->getDefaultWaitTimeout(), 300);
    QVERIFY(!client->waitForReadyConnected(0));
    QVERIFY(!client->waitForReadyConnected(-1));
    QCOMPARE(client->getState(), SmtpClient::ConnectedState);
    client->setDefaultWaitTimeout(0);
    QCOMPARE(client->getDefaultWaitTimeout(), SmtpClient::DefaultWaitTimeout);
}

void TestCommSmtpClient::repliesSplitOrMerged_data()
{
    QTest::addColumn<QList<QByteArray>>("writes");
    QTest::addColumn<QString>("responseText");
    QTest::newRow("EHLO reply cut over several writes")
        << QList<QByteArray>{"250-first\r\n25", "0-sec", "ond\r", "\n250 last\r\n"}
        << QStringLiteral("250-first\r\n250-second\r\n250 last\r\n");
    QTest::newRow("three digits alone end a reply")
        << QList<QByteArray>{"250-first\r\n250\r\n"} << QStringLiteral("250-first\r\n250\r\n");
    QTest::newRow("LF line ends") << QList<QByteArray>{"250-first\n250 last\n"}
                                  << QStringLiteral("250-first\n250 last\n");
}

void TestCommSmtpClient::repliesSplitOrMerged()
{
    QFETCH(QList<QByteArray>, writes);
    QFETCH(QString, responseText);
    ScriptedTcpPeer peer;
    QVERIFY(peer.listen());
    peer.send("220 scripted\r\n");
    peer.expectLine();
    for (const QByteArray &bytes : writes) {
        peer.send(bytes);
        peer.pause(30);
    }
    auto client = clientFor(peer.port(), SmtpClient::TcpConnection);
    QSignalSpy errors(client.get(), &SmtpClient::error);
    QSignalSpy ready(client.get(), &SmtpClient::readyConnected);
    client->connectToHost();
    QVERIFY(client->waitForReadyConnected(longWait));
    QCOMPARE(ready.size(), 1);
    QVERIFY(errors.isEmpty());
    QCOMPARE(client->getResponseCode(), 250);
    QCOMPARE(client->getResponseText(), responseText);

    // Two replies in one write are both handled, in order: greeting and EHLO answer together.
    ScriptedTcpPeer merged;
    QVERIFY(merged.listen());
    merged.send("220 hi\r\n250 ok\r\n");
    auto second = clientFor(merged.port(), SmtpClient::TcpConnection);
    QSignalSpy secondErrors(second.get(), &SmtpClient::error);
    second->connectToHost();
    QVERIFY(second->waitForReadyConnected(longWait));
    QVERIFY(secondErrors.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(merged.receivedLines(), QList<QByteArray>{"EHLO localhost"}, longWait);
}

void TestCommSmtpClient::strayBytesAfterStartTlsAreDropped()
{
    ScriptedTcpPeer peer;
    QVERIFY(peer.listen());
    greetAndAnswerEhlo(peer);
    peer.expectLine();
    // The 220 to STARTTLS with a forged reply behind it, in clear.
    peer.send("220 go ahead\r\n250 forged\r\n");
    auto client = clientFor(peer.port(), SmtpClient::TlsConnection);
    QSignalSpy ready(client.get(), &SmtpClient::readyConnected);
    client->connectToHost();
    QTRY_VERIFY_WITH_TIMEOUT(peer.received().contains("STARTTLS\r\n"), longWait);
    // The client answers with a TLS handshake record, not with a command.
    QTRY_VERIFY_WITH_TIMEOUT(peer.received().size() > peer.received().indexOf("STARTTLS\r\n") + 10, longWait);
    const QByteArray afterStartTls = peer.received().mid(peer.received().indexOf("STARTTLS\r\n") + 10);
    QCOMPARE(afterStartTls.at(0), char(0x16));
    QVERIFY(ready.isEmpty());
    QCOMPARE(peer.received().count("EHLO"), 1);
}

void TestCommSmtpClient::oversizedReplyIsAnError()
{
    ScriptedTcpPeer peer;
    QVERIFY(peer.listen());
    peer.send("220 scripted\r\n");
    peer.expectLine();
    QByteArray huge;
    while (huge.size() <= SmtpReplyParser::MaxReplySize)
        huge += "250-" + QByteArray(1000, 'x') + "\r\n";
    peer.send(huge + "250 end\r\n");
    auto client = clientFor(peer.port(), SmtpClient::TcpConnection);
    QSignalSpy errors(client.get(), &SmtpClient::error);
    client->connectToHost();
    QVERIFY(!client->waitForReadyConnected(longWait));
    QCOMPARE(errorsOf(errors).value(0), SmtpClient::ServerError);
    QTRY_COMPARE_WITH_TIMEOUT(client->getState(), SmtpClient::UnconnectedState, longWait);
}

void TestCommSmtpClient::noLoginOverPlainTcp()
{
    ScriptedTcpPeer peer;
    QVERIFY(peer.listen());
    greetAndAnswerEhlo(peer);
    auto client = clientFor(peer.port(), SmtpClient::TcpConnection);
    QSignalSpy errors(client.get(), &SmtpClient::error);
    client->connectToHost();
    QVERIFY(client->waitForReadyConnected(longWait));
    client->login(QString::fromUtf8(testUser), QString::fromUtf8(testPassword), SmtpClient::AuthPlain);
    QCOMPARE(errorsOf(errors), QList<SmtpClient::SmtpError>{SmtpClient::AuthenticationError});
    QVERIFY(!client->waitForAuthenticated(300));
    QVERIFY(!client->hasPassword());
    client->quit();
    QTRY_COMPARE_WITH_TIMEOUT(peer.receivedLines(), (QList<QByteArray>{"EHLO localhost", "QUIT"}), longWait);
}

void TestCommSmtpClient::unsafeMessagesAreRefusedBeforeMailFrom_data()
{
    QTest::addColumn<QString>("field");
    QTest::newRow("line break in the sender address") << QStringLiteral("sender");
    QTest::newRow("angle bracket in a To address") << QStringLiteral("to");
    QTest::newRow("line feed in a display name") << QStringLiteral("name");
    QTest::newRow("carriage return in the subject") << QStringLiteral("subject");
    QTest::newRow("line feed in a custom header") << QStringLiteral("header");
    QTest::newRow("angle bracket in a Bcc address") << QStringLiteral("bcc");
    QTest::newRow("unreadable attachment") << QStringLiteral("file");
}

void TestCommSmtpClient::unsafeMessagesAreRefusedBeforeMailFrom()
{
    QFETCH(QString, field);
    MimeMessage message;
    message.setSender(EmailAddress(field == QLatin1String("sender")
                                       ? QStringLiteral("a@x.test>\r\nRCPT TO:<evil@x.test")
                                       : QStringLiteral("a@x.test")));
    message.addTo(EmailAddress(
        field == QLatin1String("to") ? QStringLiteral("b@x.test> NOTIFY=NEVER") : QStringLiteral("b@x.test"),
        field == QLatin1String("name") ? QStringLiteral("B\nBcc: evil@x.test") : QString()));
    if (field == QLatin1String("bcc"))
        message.addBcc(EmailAddress(QStringLiteral("<c@x.test")));
    message.setSubject(field == QLatin1String("subject") ? QStringLiteral("hi\rX-Injected: 1")
                                                         : QStringLiteral("hi"));
    if (field == QLatin1String("header"))
        message.addCustomHeader(QStringLiteral("X-Client: 1\nX-Injected: 1"));
    message.addPart(new MimeText(QStringLiteral("hello")));
    QFile missing(m_dir.filePath(QStringLiteral("does-not-exist.log")));
    if (field == QLatin1String("file"))
        message.addPart(new MimeAttachment(&missing));

    ScriptedTcpPeer peer;
    QVERIFY(peer.listen());
    greetAndAnswerEhlo(peer);
    auto client = clientFor(peer.port(), SmtpClient::TcpConnection);
    QSignalSpy errors(client.get(), &SmtpClient::error);
    client->connectToHost();
    QVERIFY(client->waitForReadyConnected(longWait));
    client->sendMail(&message);
    QCOMPARE(errorsOf(errors), QList<SmtpClient::SmtpError>{SmtpClient::MailSendingError});
    QVERIFY(!client->waitForMailSent(300));
    QCOMPARE(client->getState(), SmtpClient::ReadyState);
    client->quit();
    QTRY_COMPARE_WITH_TIMEOUT(peer.receivedLines(), (QList<QByteArray>{"EHLO localhost", "QUIT"}), longWait);
}

KELVARIN_TEST_MAIN(TestCommSmtpClient)
#include "tst_comm_smtpclient.moc"
