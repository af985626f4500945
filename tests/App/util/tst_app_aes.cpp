#include "util/QAESEncryption.h"
#include "TestMain.h"

#include <QProcess>

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

QByteArray keyOf(int bytes)
{
    QByteArray key;
    for (int i = 0; i < bytes; ++i)
        key += char(0x30 + (i * 7) % 60);
    return key;
}

// Encrypts with the openssl command line: the independent implementation.
QByteArray opensslEncrypt(const QString &cipher, const QByteArray &text, const QByteArray &key,
                          const QByteArray &iv, bool pad)
{
    QStringList args{QStringLiteral("enc"), QStringLiteral("-") + cipher, QStringLiteral("-nosalt"),
                     QStringLiteral("-K"), QString::fromLatin1(key.toHex())};
    if (!iv.isEmpty())
        args << QStringLiteral("-iv") << QString::fromLatin1(iv.toHex());
    if (!pad)
        args << QStringLiteral("-nopad");
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"), args);
    if (!openssl.waitForStarted(10000))
        return "openssl did not start";
    openssl.write(text);
    openssl.closeWriteChannel();
    openssl.waitForFinished(10000);
    if (openssl.exitCode() != 0)
        return "openssl failed: " + openssl.readAllStandardError();
    return openssl.readAllStandardOutput();
}

} // namespace

class TestAes : public QObject
{
    Q_OBJECT
private slots:
    void fips197KnownAnswers_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("cipher");
        QTest::newRow("AES-128") << int(QAESEncryption::Aes128) << hex("000102030405060708090a0b0c0d0e0f")
                                 << hex("69c4e0d86a7b0430d8cdb78070b4c55a");
        QTest::newRow("AES-192") << int(QAESEncryption::Aes192)
                                 << hex("000102030405060708090a0b0c0d0e0f1011121314151617")
                                 << hex("dda97ca4864cdfe06eaf70a0ec0d7191");
        QTest::newRow("AES-256") << int(QAESEncryption::Aes256)
                                 << hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f")
                                 << hex("8ea2b7ca516745bfeafc49904b496089");
    }
    void fips197KnownAnswers()
    {
        QFETCH(int, level);
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, cipher);
        const QByteArray plain = hex("00112233445566778899aabbccddeeff");
        const auto lv = QAESEncryption::Level(level);
        QCOMPARE(QAESEncryption::crypt(lv, QAESEncryption::Ecb, plain, key, {}, QAESEncryption::ZeroPadding),
                 cipher);
        QCOMPARE(
            QAESEncryption::decrypt(lv, QAESEncryption::Ecb, cipher, key, {}, QAESEncryption::ZeroPadding),
            plain);
    }

    // The key schedules of the FIPS-197 key-expansion examples: length and last word.
    void keyExpansion_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<int>("size");
        QTest::addColumn<QByteArray>("lastWord");
        QTest::newRow("AES-128") << int(QAESEncryption::Aes128) << hex("2b7e151628aed2a6abf7158809cf4f3c")
                                 << 176 << hex("b6630ca6");
        QTest::newRow("AES-192") << int(QAESEncryption::Aes192)
                                 << hex("8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b") << 208
                                 << hex("01002202");
        QTest::newRow("AES-256") << int(QAESEncryption::Aes256)
                                 << hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4")
                                 << 240 << hex("706c631e");
    }
    void keyExpansion()
    {
        QFETCH(int, level);
        QFETCH(QByteArray, key);
        QFETCH(int, size);
        QFETCH(QByteArray, lastWord);
        const QByteArray schedule =
            QAESEncryption::expandKeyFor(QAESEncryption::Level(level), QAESEncryption::Ecb, key);
        QCOMPARE(schedule.size(), size);
        QCOMPARE(schedule.left(key.size()), key);
        QCOMPARE(schedule.right(4), lastWord);
    }

    // Every mode against the openssl command line, both directions.
    void matchesOpenssl_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("padding");
        QTest::addColumn<QString>("cipher");
        QTest::addColumn<QByteArray>("text");
        const int ecb = QAESEncryption::Ecb, pkcs7 = QAESEncryption::Pkcs7Padding,
                  zero = QAESEncryption::ZeroPadding;
        const int l128 = QAESEncryption::Aes128, l192 = QAESEncryption::Aes192, l256 = QAESEncryption::Aes256;
        const QString ecb192 = QStringLiteral("aes-192-ecb");
        QTest::newRow("192 ecb empty") << l192 << ecb << pkcs7 << ecb192 << QByteArray();
        QTest::newRow("192 ecb 1 byte") << l192 << ecb << pkcs7 << ecb192 << QByteArray("x");
        QTest::newRow("192 ecb 15 bytes") << l192 << ecb << pkcs7 << ecb192 << QByteArray(15, 'a');
        QTest::newRow("192 ecb 16 bytes") << l192 << ecb << pkcs7 << ecb192 << QByteArray("0123456789abcdef");
        QTest::newRow("192 ecb 17 bytes") << l192 << ecb << pkcs7 << ecb192 << QByteArray(17, '\0');
        QTest::newRow("192 ecb utf-8 json")
            << l192 << ecb << pkcs7 << ecb192
            << QStringLiteral("[{\"desc\":\"讯飞 语音\",\"type\":3,\"lang\":\"zh_cn\"}]").toUtf8();
        QTest::newRow("128 ecb 40 bytes")
            << l128 << ecb << pkcs7 << QStringLiteral("aes-128-ecb") << QByteArray(40, '\xff');
        QTest::newRow("256 ecb 33 bytes")
            << l256 << ecb << pkcs7 << QStringLiteral("aes-256-ecb") << QByteArray(33, 'z');
        const QByteArray blocks = QByteArray("The quick brown fox jumps over the lazy dog.....").left(48);
        for (int level : {l128, l192, l256}) {
            const QString bits = QString::number(128 + 64 * level);
            QTest::addRow("%s cbc", qPrintable(bits)) << level << int(QAESEncryption::Cbc) << zero
                                                      << QStringLiteral("aes-%1-cbc").arg(bits) << blocks;
            QTest::addRow("%s cfb", qPrintable(bits)) << level << int(QAESEncryption::Cfb) << zero
                                                      << QStringLiteral("aes-%1-cfb").arg(bits) << blocks;
            QTest::addRow("%s ofb", qPrintable(bits)) << level << int(QAESEncryption::Ofb) << zero
                                                      << QStringLiteral("aes-%1-ofb").arg(bits) << blocks;
        }
    }
    void matchesOpenssl()
    {
        QFETCH(int, level);
        QFETCH(int, mode);
        QFETCH(int, padding);
        QFETCH(QString, cipher);
        QFETCH(QByteArray, text);
        const QByteArray key = keyOf(16 + 8 * level);
        const QByteArray iv =
            mode == QAESEncryption::Ecb ? QByteArray() : hex("000102030405060708090a0b0c0d0e0f");
        const bool pad = padding == QAESEncryption::Pkcs7Padding;
        const QByteArray expected = opensslEncrypt(cipher, text, key, iv, pad);
        const auto lv = QAESEncryption::Level(level);
        const auto md = QAESEncryption::Mode(mode);
        const auto pd = QAESEncryption::Padding(padding);
        QCOMPARE(QAESEncryption::crypt(lv, md, text, key, iv, pd), expected);
        const QByteArray decoded = QAESEncryption::decrypt(lv, md, expected, key, iv, pd);
        QCOMPARE(QAESEncryption::stripPadding(decoded, pd), pad ? text : decoded);
        if (!pad)
            QCOMPARE(decoded, text);
    }

    void paddedLength_data()
    {
        QTest::addColumn<int>("padding");
        QTest::addColumn<int>("textSize");
        QTest::addColumn<QByteArray>("padBytes");
        QTest::newRow("pkcs7 16") << int(QAESEncryption::Pkcs7Padding) << 16 << QByteArray(16, '\x10');
        QTest::newRow("pkcs7 13") << int(QAESEncryption::Pkcs7Padding) << 13 << QByteArray(3, '\x03');
        QTest::newRow("zero 16") << int(QAESEncryption::ZeroPadding) << 16 << QByteArray();
        QTest::newRow("zero 13") << int(QAESEncryption::ZeroPadding) << 13 << QByteArray(3, '\0');
        QTest::newRow("iso 16") << int(QAESEncryption::IsoPadding) << 16 << QByteArray();
        QTest::newRow("iso 13") << int(QAESEncryption::IsoPadding) << 13 << QByteArray("\x80\0\0", 3);
        QTest::newRow("iso 15") << int(QAESEncryption::IsoPadding) << 15 << QByteArray("\x80");
    }
    // The padding that encode adds shows in what decode gives back, in every mode.
    void paddedLength()
    {
        QFETCH(int, padding);
        QFETCH(int, textSize);
        QFETCH(QByteArray, padBytes);
        const QByteArray key = keyOf(32), iv = keyOf(16), text(textSize, 'q');
        for (int mode = QAESEncryption::Ecb; mode <= QAESEncryption::Ofb; ++mode) {
            QAESEncryption aes(QAESEncryption::Aes256, QAESEncryption::Mode(mode),
                               QAESEncryption::Padding(padding));
            const QByteArray cipher = aes.encode(text, key, iv);
            QCOMPARE(cipher.size(), textSize + padBytes.size());
            QCOMPARE(aes.decode(cipher, key, iv), text + padBytes);
            QCOMPARE(aes.removePadding(aes.decode(cipher, key, iv)), text);
        }
    }

    void rejectsBadArguments_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("iv");
        QTest::addColumn<QByteArray>("cipherText");
        const QByteArray key = keyOf(24), block(16, 'b');
        QTest::newRow("23-byte key") << int(QAESEncryption::Ecb) << keyOf(23) << QByteArray() << block;
        QTest::newRow("32-byte key") << int(QAESEncryption::Ecb) << keyOf(32) << QByteArray() << block;
        QTest::newRow("empty key") << int(QAESEncryption::Ecb) << QByteArray() << QByteArray() << block;
        QTest::newRow("cbc without iv") << int(QAESEncryption::Cbc) << key << QByteArray() << block;
        QTest::newRow("cbc 15-byte iv") << int(QAESEncryption::Cbc) << key << keyOf(15) << block;
        QTest::newRow("cfb 17-byte iv") << int(QAESEncryption::Cfb) << key << keyOf(17) << block;
        QTest::newRow("ofb without iv") << int(QAESEncryption::Ofb) << key << QByteArray() << block;
    }
    void rejectsBadArguments()
    {
        QFETCH(int, mode);
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, iv);
        QFETCH(QByteArray, cipherText);
        QAESEncryption aes(QAESEncryption::Aes192, QAESEncryption::Mode(mode), QAESEncryption::Pkcs7Padding);
        QVERIFY(aes.encode("some text", key, iv).isEmpty());
        QVERIFY(aes.decode(cipherText, key, iv).isEmpty());
    }

    void ecbIgnoresVectorAndRejectsPartialBlocks()
    {
        const QByteArray key = keyOf(24);
        const QByteArray plain = aes192EcbEncrypt("text", key);
        QAESEncryption aes(QAESEncryption::Aes192, QAESEncryption::Ecb, QAESEncryption::Pkcs7Padding);
        QCOMPARE(aes.encode("text", key, keyOf(3)), plain);
        QCOMPARE(aes.encode("text", key, keyOf(16)), plain);
        QVERIFY(aes.decode(plain + 'x', key).isEmpty());
        QVERIFY(aes.decode(plain.left(15), key).isEmpty());
    }

    void programSettingRoundTrip()
    {
        const QByteArray key = keyOf(24);
        const QByteArray empty = aes192EcbEncrypt(QByteArray(), key);
        QCOMPARE(empty.size(), 16);
        QCOMPARE(QAESEncryption::decrypt(QAESEncryption::Aes192, QAESEncryption::Ecb, empty, key),
                 QByteArray(16, '\x10'));
        QCOMPARE(aes192EcbDecrypt(empty, key), QByteArray());
        const QByteArray text = QStringLiteral("语音输入 voice typing").toUtf8();
        QCOMPARE(aes192EcbDecrypt(aes192EcbEncrypt(text, key), key), text);
        QVERIFY(aes192EcbEncrypt(text, keyOf(16)).isEmpty());
    }

    void stripPadding_data()
    {
        QTest::addColumn<int>("padding");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("stripped");
        const int pkcs7 = QAESEncryption::Pkcs7Padding, iso = QAESEncryption::IsoPadding,
                  zero = QAESEncryption::ZeroPadding;
        QTest::newRow("pkcs7 empty") << pkcs7 << QByteArray() << QByteArray();
        QTest::newRow("pkcs7 3") << pkcs7 << QByteArray("abc\x03\x03\x03") << QByteArray("abc");
        QTest::newRow("pkcs7 last 0x00") << pkcs7 << QByteArray("abc\0", 4) << QByteArray("abc\0", 4);
        QTest::newRow("pkcs7 last 0x80") << pkcs7 << QByteArray("abc\x80") << QByteArray("abc\x80");
        QTest::newRow("pkcs7 beyond length") << pkcs7 << QByteArray("ab\x05") << QByteArray("ab\x05");
        QTest::newRow("pkcs7 whole text") << pkcs7 << QByteArray("ab\x03") << QByteArray();
        QTest::newRow("iso") << iso << QByteArray("abc\x80\0\0", 6) << QByteArray("abc");
        QTest::newRow("iso no marker") << iso << QByteArray("abc\0\0", 5) << QByteArray("abc\0\0", 5);
        QTest::newRow("iso all zero") << iso << QByteArray(4, '\0') << QByteArray(4, '\0');
        QTest::newRow("iso marker only") << iso << QByteArray("\x80") << QByteArray();
        QTest::newRow("zero") << zero << QByteArray("ab\0c\0\0", 6) << QByteArray("ab\0c", 4);
        QTest::newRow("zero all zero") << zero << QByteArray(5, '\0') << QByteArray();
    }
    void stripPadding()
    {
        QFETCH(int, padding);
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, stripped);
        QCOMPARE(QAESEncryption::stripPadding(text, QAESEncryption::Padding(padding)), stripped);
    }
};

KELVARIN_TEST_MAIN(TestAes)
#include "tst_app_aes.moc"
