// The telecom request signer against known answers computed with `openssl dgst -sha256 -hmac`.

#include "TestMain.h"
#include "util/TeleagiAuth.h"

#include <QMessageAuthenticationCode>
#include <QtTest>

#include <thread>

namespace {
const QString appId = QStringLiteral("a1b2c3d4e5f60718293a4b5c6d7e8f90");
const QString appKey = QStringLiteral("0f9e8d7c6b5a49382716f5e4d3c2b1a0");
const qint64 seconds = 1765940000;
const QString prefix =
    QStringLiteral("teleai-cloud-auth-v1/a1b2c3d4e5f60718293a4b5c6d7e8f90/FJ/1765940000/180000");
// HMAC-SHA256(appKey, prefix) as hex: the key of the second HMAC.
const QString signingKey = QStringLiteral("60bea69f3f7f8bd21ca7adbb1d23a3f4e3ae323b02438a8f6d2a97d4a3e01587");
const QString asrPath = QStringLiteral("/aipaas/lm/v1/stream/cnAsr");
const QString asrSignature =
    QStringLiteral("e7a601a4aa09b68ffe0d3a0111d13acc07add6c3cca3f4bf731f3798a196ce9e");
} // namespace

class TestTeleagiAuth : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { TeleagiAuth::instance()->setClock(nullptr); }

    void knownAnswers_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("headerValue");
        QTest::addColumn<QString>("signedHeaders");
        QTest::addColumn<QString>("canonical");
        QTest::addColumn<QString>("signature");
        const QString line = QStringLiteral("x-app-id:") + appId;
        QTest::newRow("asr request") << "GET" << asrPath << appId << "x-app-id"
                                     << "GET\n" + asrPath + "\n\n" + line << asrSignature;
        QTest::newRow("blank and CJK in path")
            << "GET" << QStringLiteral("/a b/中") << appId << "x-app-id"
            << "GET\n/a%20b/%E4%B8%AD\n\n" + line
            << "9b504d1aa3ad8c6f38d9a3c4bb8481fe3ebbd0424e23a5b1a3c56f0db0f377d0";
        QTest::newRow("loose signed headers") << "GET" << asrPath << "  " + appId + " "
                                              << " X-App-Id ;;"
                                              << "GET\n" + asrPath + "\n\n" + line << asrSignature;
        QTest::newRow("blank value drops its line")
            << "GET" << QStringLiteral("/p") << "   "
            << "x-app-id"
            << "GET\n/p\n\n"
            << "659dae24cdf84a9b0fa3ea05e3eeb34ce3196bbda49e513118f9533ce223720d";
        QTest::newRow("chat request")
            << "POST" << QStringLiteral("/aipaas/lm/v1/telechat/completions115") << appId << "x-app-id"
            << "POST\n/aipaas/lm/v1/telechat/completions115\n\n" + line
            << "963622b37fd97c53e9b0bca153b68dd69cec1b63c65b3cdece83d386695e42c3";
    }
    void knownAnswers()
    {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QString, headerValue);
        QFETCH(QString, signedHeaders);
        QFETCH(QString, canonical);
        QFETCH(QString, signature);
        const TeleagiAuth::Map headers{{QStringLiteral("X-APP-ID"), headerValue}};
        QCOMPARE(TeleagiAuth::hmacSha256Hex(prefix, appKey), signingKey);
        QCOMPARE(TeleagiAuth::canonicalRequest(method, path, {}, headers, signedHeaders), canonical);
        QCOMPARE(TeleagiAuth::calculateSignature(prefix, appKey, method, path, {}, headers, signedHeaders),
                 signature);
    }

    void canonicalParts()
    {
        // Lines follow the signed-headers order; names differing in case: the later name wins.
        const TeleagiAuth::Map headers{{QStringLiteral("b"), QStringLiteral("2")},
                                       {QStringLiteral("A"), QStringLiteral("x")},
                                       {QStringLiteral("a"), QStringLiteral("1 ")}};
        QCOMPARE(TeleagiAuth::canonicalHeaders(headers, QStringLiteral("b;a;c")), QStringLiteral("b:2\na:1"));
        QCOMPARE(TeleagiAuth::canonicalHeaders({}, QStringLiteral("a")), QString());
        QCOMPARE(TeleagiAuth::canonicalHeaders(headers, QString()), QString());
        const TeleagiAuth::Map query{{QStringLiteral("b"), QStringLiteral("x y")},
                                     {QStringLiteral("B"), QString()},
                                     {QStringLiteral("a/"), QStringLiteral("~")}};
        QCOMPARE(TeleagiAuth::canonicalQueryString(query), QStringLiteral("B=&a%2F=~&b=x%20y"));
        QCOMPARE(TeleagiAuth::canonicalQueryString({}), QString());
    }

    void authorizationValue()
    {
        TeleagiAuth *auth = TeleagiAuth::instance();
        QCOMPARE(TeleagiAuth::instance(), auth);
        qint64 now = seconds;
        auth->setClock([&now] { return now; });
        auth->setAsrRequest(appId, appKey, asrPath);
        const QString first = auth->generateAuthorization();
        QCOMPARE(first, prefix + QStringLiteral("/x-app-id/") + asrSignature);
        QVERIFY(first.contains(appId));
        QVERIFY(!first.contains(appKey));
        // Same second, same value; the next second changes the time and the signature.
        QCOMPARE(auth->authorizeAsr(appId, appKey, asrPath), first);
        now = seconds + 1;
        QCOMPARE(auth->generateAuthorization(),
                 QStringLiteral("teleai-cloud-auth-v1/%1/FJ/1765940001/180000/x-app-id/"
                                "8fda9aa4dce18125d9e1b58190c55b6d1bc7db563eacc984bd9d01da5a6c6797")
                     .arg(appId));
        now = seconds;
        auth->setChatRequest(appId, appKey);
        QVERIFY(auth->generateAuthorization().endsWith(
            QStringLiteral("963622b37fd97c53e9b0bca153b68dd69cec1b63c65b3cdece83d386695e42c3")));
        QCOMPARE(auth->authorizeChat(appId, appKey), auth->generateAuthorization());
    }

    void rawDigestKeyDiffers()
    {
        // The same canonical request keyed with the 32 raw bytes (openssl -macopt hexkey:...).
        const QByteArray raw = QMessageAuthenticationCode::hash(
            QStringLiteral("GET\n%1\n\nx-app-id:%2").arg(asrPath, appId).toUtf8(),
            QByteArray::fromHex(signingKey.toLatin1()), QCryptographicHash::Sha256);
        QCOMPARE(raw.toHex(), QByteArray("66f4cf7500dd54c619d430eed254effe24fbc18f0189868893fae8b7481cedbc"));
        QVERIFY(QString::fromLatin1(raw.toHex()) != asrSignature);
    }

    void concurrentCallersSignTheirOwnRequest()
    {
        TeleagiAuth *auth = TeleagiAuth::instance();
        auth->setClock([] { return seconds; });
        const QString expectedChat =
            prefix + QStringLiteral("/x-app-id/"
                                    "963622b37fd97c53e9b0bca153b68dd69cec1b63c65b3cdece83d386695e42c3");
        int asrWrong = 0;
        int chatWrong = 0;
        std::thread asr([auth, &asrWrong] {
            for (int i = 0; i < 300; ++i)
                asrWrong += auth->authorizeAsr(appId, appKey, asrPath).endsWith(asrSignature) ? 0 : 1;
        });
        std::thread chat([auth, &chatWrong, expectedChat] {
            for (int i = 0; i < 300; ++i)
                chatWrong += auth->authorizeChat(appId, appKey) == expectedChat ? 0 : 1;
        });
        asr.join();
        chat.join();
        QCOMPARE(asrWrong, 0);
        QCOMPARE(chatWrong, 0);
    }
};

KELVARIN_TEST_MAIN(TestTeleagiAuth)
#include "tst_app_teleagi_auth.moc"
