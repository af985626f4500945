#include "LogCapture.h"
#include "RunEnv.h"
#include "SmtpServer.h"
#include "TestMain.h"
#include "device/DeviceContext.h"
#include "util/SmtpHelper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSettings>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>

using KelvarinTest::LogCapture;
using KelvarinTest::SmtpServer;

namespace {

const QString kSender = QStringLiteral("feedback@kelvarin.test");
const QByteArray password = "ABCDEFGHIJKLMNOP";
const int longWait = 60000;

void writeAccount(quint16 port, const QString &pass)
{
    const QString path = SmtpHelper::accountFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);
    QSettings settings(path, QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("Mail"));
    settings.setValue(QStringLiteral("Host"), QStringLiteral("127.0.0.1"));
    settings.setValue(QStringLiteral("Port"), port);
    settings.setValue(QStringLiteral("Sender"), kSender);
    settings.setValue(QStringLiteral("Password"), pass);
    settings.endGroup();
    settings.sync();
}

struct Outcome
{
    int calls = 0;
    int code = -1;
    QString text;
};

Outcome send(const QStringList &attachments, const QString &subject = QStringLiteral("MAC 00:11 v1.0"))
{
    Outcome outcome;
    SmtpHelper::sendFeedbackMail(subject, QStringLiteral("contact: Li\nphone: 123\nit hangs"), attachments,
                                 [&outcome](int code, const QString &text) {
                                     ++outcome.calls;
                                     outcome.code = code;
                                     outcome.text = text;
                                 });
    return outcome;
}

// The header block of a message: everything before the first blank line.
QByteArray headersOf(const QByteArray &data)
{
    return data.left(data.indexOf("\r\n\r\n"));
}

} // namespace

class TestAppSmtpHelper : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!SmtpServer::available())
            QSKIP("python3-aiosmtpd or openssl is not installed");
        SmtpServer::Options options;
        options.mode = SmtpServer::Ssl;
        options.user = kSender.toUtf8();
        options.password = password;
        QVERIFY2(m_server.start(options), qPrintable(m_server.errorString()));
        // The server's throw-away certificate is trusted by every socket of this process.
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.addCaCertificate(m_server.certificate());
        QSslConfiguration::setDefaultConfiguration(configuration);
        QVERIFY(m_files.isValid());
        for (const char *name : {"b.log", "a.dmp"}) {
            QFile file(m_files.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray("content of ") + name);
        }
    }

    void cleanup() { RunEnv::currentDevice = nullptr; }

    void recipientsAndParts_data()
    {
        QTest::addColumn<int>("device"); // 0 none, 1 product without address, 2 with address
        QTest::addColumn<QStringList>("attachments");
        QTest::addColumn<QString>("to");

        const QString b = QStringLiteral("b.log"), a = QStringLiteral("a.dmp");
        QTest::newRow("no device, two files") << 0 << QStringList{b, a} << kSender;
        QTest::newRow("empty product address") << 1 << QStringList{a} << kSender;
        QTest::newRow("product address, no files")
            << 2 << QStringList() << QStringLiteral("support@maker.test");
    }

    void recipientsAndParts()
    {
        QFETCH(int, device);
        QFETCH(QStringList, attachments);
        QFETCH(QString, to);
        writeAccount(m_server.port(), QString::fromLatin1(password));

        DeviceContext context;
        if (device > 0) {
            auto product = std::make_shared<ProductInfo>();
            if (device == 2)
                product->emailAddress = QStringLiteral("support@maker.test");
            context.setCatalogueMatch(product, nullptr);
            RunEnv::currentDevice = &context;
        }
        QStringList paths;
        for (const QString &name : attachments)
            paths << m_files.filePath(name);

        const int before = m_server.sessions().size();
        LogCapture log(QsLogging::TraceLevel);
        const Outcome outcome = send(paths);
        QCOMPARE(outcome.calls, 1);
        QCOMPARE(outcome.code, 0);
        QCOMPARE(outcome.text, QStringLiteral("邮件发送成功!"));
        QVERIFY(!log.linesAt(QsLogging::InfoLevel, QStringLiteral("Succeed to send mail!")).isEmpty());
        QVERIFY(!log.linesWith(QStringLiteral("Email to")).filter(to).isEmpty());
        // Called on the GUI thread here, which the helper warns about.
        QVERIFY(!log.linesAt(QsLogging::WarnLevel, QStringLiteral("GUI thread")).isEmpty());
        QVERIFY(log.linesWith(QString::fromLatin1(password)).isEmpty());

        QTRY_VERIFY_WITH_TIMEOUT(
            m_server.sessions().size() > before && !m_server.sessions().constLast().data.isEmpty(), longWait);
        const SmtpServer::Session session = m_server.sessions().constLast();
        QCOMPARE(session.authMechanism, QStringLiteral("LOGIN"));
        QCOMPARE(session.auth, 1);
        QCOMPARE(session.mailFrom, kSender);
        QCOMPARE(session.recipients, (QStringList{to, kSender}));

        const QByteArray data = session.data.first();
        const QByteArray headers = headersOf(data);
        QVERIFY2(headers.contains("To: \"Customer Service\" <" + to.toUtf8() + ">") ||
                     headers.contains("To: Customer Service <" + to.toUtf8() + ">"),
                 headers.constData());
        QVERIFY(headers.contains("Feedback"));
        QVERIFY(!headers.contains("Bcc"));
        QVERIFY(!headers.contains("vexo"));
        QVERIFY(headers.contains("multipart/"));

        // Attachments in the given order, the text part last.
        int at = 0;
        for (const QString &name : attachments) {
            const int found = data.indexOf(name.toUtf8(), at);
            QVERIFY2(found > at, qPrintable(name));
            at = found;
        }
        const int text = data.indexOf("text/plain", at);
        QVERIFY(text > 0);
        QCOMPARE(data.toLower().count("content-disposition: attachment"), attachments.size());
        QCOMPARE(data.count("text/plain"), 1);
    }

    void failures_data()
    {
        QTest::addColumn<bool>("closedPort");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("closed port") << true << QStringLiteral("连接邮件服务器失败!")
                                     << QStringLiteral("Failed to connect to host!");
        QTest::newRow("wrong password")
            << false << QStringLiteral("邮件服务器验证失败!") << QStringLiteral("Failed to login!");
    }

    void failures()
    {
        QFETCH(bool, closedPort);
        QFETCH(QString, text);
        QFETCH(QString, logLine);
        quint16 port = m_server.port();
        if (closedPort) {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            port = probe.serverPort();
        }
        writeAccount(port, closedPort ? QString::fromLatin1(password) : QStringLiteral("WRONGPASSWORDXYZ"));
        LogCapture log(QsLogging::TraceLevel);
        const Outcome outcome = send({});
        QCOMPARE(outcome.calls, 1);
        QCOMPARE(outcome.code, 1);
        QCOMPARE(outcome.text, text);
        QVERIFY(!log.linesAt(QsLogging::ErrorLevel, logLine).isEmpty());
        QVERIFY(log.linesWith(QStringLiteral("WRONGPASSWORDXYZ")).isEmpty());
    }

    void workerThreadAndPrivateAccountFile()
    {
        writeAccount(m_server.port(), QString::fromLatin1(password));
        const QString path = SmtpHelper::accountFilePath();
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ReadOther | QFile::ReadGroup);
        LogCapture log(QsLogging::TraceLevel);
        Outcome outcome;
        QThread *worker = QThread::create([&outcome] { outcome = send({}); });
        worker->start();
        QVERIFY(worker->wait(longWait * 2));
        delete worker;
        QCOMPARE(outcome.code, 0);
        QVERIFY(log.linesAt(QsLogging::WarnLevel, QStringLiteral("GUI thread")).isEmpty());
        QCOMPARE(QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser),
                 QFile::ReadOwner | QFile::WriteOwner);
    }

    // The mail worker reads the current device while the GUI thread makes a device current and
    // takes it away again (deleting it) 200 times: every mail goes to the product's address or
    // the sender's, and no freed context is read.
    void recipientWhileTheCurrentDeviceChanges()
    {
        // A closed port: each mail reads its recipient, then fails at once.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 closed = probe.serverPort();
        probe.close();
        writeAccount(closed, QString::fromLatin1(password));

        const QString productAddress = QStringLiteral("support@maker.test");
        auto product = std::make_shared<ProductInfo>();
        product->emailAddress = productAddress;

        LogCapture log(QsLogging::DebugLevel);
        std::atomic_bool done{false};
        std::atomic_int mails{0};
        QThread *worker = QThread::create([&done, &mails] {
            while (!done) {
                send({});
                ++mails;
            }
        });
        worker->start();
        int changes = 0;
        while (changes < 200 || mails < 20) {
            auto *context = new DeviceContext;
            context->setCatalogueMatch(product, nullptr);
            {
                QMutexLocker lock(&RunEnv::registryMutex);
                RunEnv::currentDevice = context;
            }
            QThread::yieldCurrentThread();
            {
                QMutexLocker lock(&RunEnv::registryMutex);
                RunEnv::currentDevice = nullptr;
            }
            delete context;
            ++changes;
        }
        done = true;
        QVERIFY(worker->wait(longWait));
        delete worker;

        const QStringList lines = log.linesWith(QStringLiteral("Email to"));
        QVERIFY(lines.size() >= 20);
        for (const QString &line : lines) {
            const QString to = line.section(QStringLiteral("Email to"), 1).trimmed().remove(QLatin1Char('"'));
            QVERIFY2(to == productAddress || to == kSender, qPrintable(line));
        }
    }

private:
    SmtpServer m_server;
    QTemporaryDir m_files;
};

KELVARIN_TEST_MAIN(TestAppSmtpHelper)
#include "tst_app_smtphelper.moc"
