#include "EmailAddress.h"
#include "MimeAttachment.h"
#include "MimeByteArrayAttachment.h"
#include "MimeInlineFile.h"
#include "MimeMessage.h"
#include "MimeMultiPart.h"
#include "MimeText.h"
#include "QuotedPrintable.h"
#include "TestMain.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

QByteArray written(const MimePart &part)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    part.writeToDevice(&buffer);
    return buffer.data();
}

// What a part writes after the blank line that ends its head.
QByteArray bodyOf(const QByteArray &part)
{
    return part.mid(part.indexOf("\r\n\r\n") + 4);
}

} // namespace

class TestCommMime : public QObject
{
    Q_OBJECT

private slots:
    void messageWithTextAndAttachment();
    void base64Lines_data();
    void base64Lines();
    void quotedPrintableCodec_data();
    void quotedPrintableCodec();
    void quotedPrintableLineBreaker_data();
    void quotedPrintableLineBreaker();
    void quotedPrintableLongInputRoundTrips();
    void headerWords_data();
    void headerWords();
    void recipientHeaders_data();
    void recipientHeaders();
    void partHeads();
    void boundaries();
};

void TestCommMime::messageWithTextAndAttachment()
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("a.log")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("line one\nline two\n");
    file.close();

    MimeMessage message;
    message.setSender(EmailAddress(QStringLiteral("app@kelvarin.test"), QStringLiteral("Kelvarin")));
    message.addTo(EmailAddress(QStringLiteral("service@kelvarin.test")));
    message.setSubject(QStringLiteral("Feedback"));
    message.addPart(new MimeText(QStringLiteral("hello")));
    message.addPart(new MimeAttachment(&file));

    const QString boundary = static_cast<MimeMultiPart *>(message.getContent())->getBoundary();
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(boundary).hasMatch());
    const QStringList expected{
        QStringLiteral("From: Kelvarin <app@kelvarin.test>"),
        QStringLiteral("To: <service@kelvarin.test>"),
        QStringLiteral("Subject:  Feedback"),
        QStringLiteral("MIME-Version: 1.0"),
        QStringLiteral("Content-Type: multipart/related; boundary=") + boundary,
        QStringLiteral("Content-Transfer-Encoding: 8bit"),
        QString(),
        QStringLiteral("--") + boundary,
        QStringLiteral("Content-Type: text/plain; charset=utf-8"),
        QStringLiteral("Content-Transfer-Encoding: 8bit"),
        QString(),
        QStringLiteral("hello"),
        QStringLiteral("--") + boundary,
        QStringLiteral("Content-Type: application/octet-stream; name=\"a.log\""),
        QStringLiteral("Content-Transfer-Encoding: base64"),
        QStringLiteral("Content-disposition: attachment"),
        QString(),
        QString::fromLatin1(QByteArray("line one\nline two\n").toBase64()),
        QString(),
        QStringLiteral("--") + boundary + QStringLiteral("--"),
        QString(),
    };
    QCOMPARE(message.toString().split(QStringLiteral("\r\n")), expected);
}

void TestCommMime::base64Lines_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QList<int>>("lineLengths");
    QTest::newRow("empty") << 0 << QList<int>{0};
    QTest::newRow("one byte") << 1 << QList<int>{4};
    QTest::newRow("57 bytes") << 57 << QList<int>{76};
    QTest::newRow("58 bytes") << 58 << QList<int>{76, 4};
    QTest::newRow("114 bytes") << 114 << QList<int>{76, 76};
}

void TestCommMime::base64Lines()
{
    QFETCH(int, size);
    QFETCH(QList<int>, lineLengths);
    QByteArray content;
    for (int i = 0; i < size; ++i)
        content += char(i * 7);
    const QByteArray body = bodyOf(written(MimeByteArrayAttachment(QStringLiteral("x.bin"), content)));
    QVERIFY(body.endsWith("\r\n\r\n"));
    QList<QByteArray> lines = body.left(body.size() - 4).split('\n');
    QCOMPARE(lines.size(), lineLengths.size());
    QByteArray joined;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].endsWith('\r'))
            lines[i].chop(1);
        QCOMPARE(lines.at(i).size(), lineLengths.at(i));
        joined += lines.at(i);
    }
    QCOMPARE(QByteArray::fromBase64(joined), content);
}

void TestCommMime::quotedPrintableCodec_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("encoded");
    QTest::newRow("printable") << QByteArray("Hello, world!") << QStringLiteral("Hello, world!");
    QTest::newRow("equals and line ends") << QByteArray("a=b\r\nc") << QStringLiteral("a=3Db=0D=0Ac");
    QTest::newRow("controls and high bytes") << QByteArray("\x00\x7f\xff", 3) << QStringLiteral("=00=7F=FF");
    QTest::newRow("utf-8") << QStringLiteral("Grüße").toUtf8() << QStringLiteral("Gr=C3=BC=C3=9Fe");
    QTest::newRow("blank kept") << QByteArray("a b") << QStringLiteral("a b");
}

void TestCommMime::quotedPrintableCodec()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, encoded);
    QCOMPARE(QuotedPrintable::encode(bytes), encoded);
    QCOMPARE(QuotedPrintable::decode(encoded), bytes);
}

void TestCommMime::quotedPrintableLineBreaker_data()
{
    QTest::addColumn<QString>("encoded");
    QTest::addColumn<QByteArray>("lines");
    const QString a73(73, QLatin1Char('a'));
    QTest::newRow("short") << QStringLiteral("abc") << QByteArray("abc");
    QTest::newRow("75 characters") << QString(75, QLatin1Char('a')) << QByteArray(75, 'a') + "=\r\n";
    QTest::newRow("76 characters") << QString(76, QLatin1Char('a')) << QByteArray(75, 'a') + "=\r\na";
    QTest::newRow("escape ending at 75")
        << QString(72, QLatin1Char('a')) + QStringLiteral("=01b") << QByteArray(72, 'a') + "=01=\r\nb";
    QTest::newRow("escape moved from 74") << a73 + QStringLiteral("=01") << QByteArray(73, 'a') + "=\r\n=01";
    QTest::newRow("line feed restarts the count") << QStringLiteral("ab\n") + QString(75, QLatin1Char('c'))
                                                  << QByteArray("ab\n") + QByteArray(75, 'c') + "=\r\n";
}

void TestCommMime::quotedPrintableLineBreaker()
{
    QFETCH(QString, encoded);
    QFETCH(QByteArray, lines);
    QCOMPARE(QuotedPrintable::breakLines(encoded), lines);
}

void TestCommMime::quotedPrintableLongInputRoundTrips()
{
    QByteArray bytes;
    for (int i = 0; i < 5000; ++i)
        bytes += char((i * 37) % 256);
    MimePart part;
    part.setEncoding(MimePart::_QuotedPrintable);
    part.setContent(bytes);
    QByteArray body = bodyOf(written(part));
    QVERIFY(body.endsWith("\r\n"));
    body.chop(2);
    for (const QByteArray &line : body.split('\n'))
        QVERIFY2(line.size() <= 77, line.constData());
    QCOMPARE(QuotedPrintable::decode(QString::fromLatin1(body.replace("=\r\n", ""))), bytes);
}

void TestCommMime::headerWords_data()
{
    QTest::addColumn<int>("encoding");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("8bit") << int(MimePart::_8Bit) << QStringLiteral("Hi there")
                          << QByteArray("Subject:  Hi there");
    QTest::newRow("empty") << int(MimePart::_8Bit) << QString() << QByteArray("Subject: ");
    QTest::newRow("base64") << int(MimePart::_Base64) << QStringLiteral("Grüße")
                            << QByteArray("Subject:  =?utf-8?B?R3LDvMOfZQ==?=");
    QTest::newRow("quoted-printable") << int(MimePart::_QuotedPrintable) << QStringLiteral("Re: a=b ü")
                                      << QByteArray("Subject:  =?utf-8?Q?Re=3A_a=3Db_=C3=BC?=");
}

void TestCommMime::headerWords()
{
    QFETCH(int, encoding);
    QFETCH(QString, subject);
    QFETCH(QByteArray, line);
    MimeMessage message;
    message.setHeaderEncoding(MimePart::Encoding(encoding));
    message.setSubject(subject);
    QVERIFY(message.toString().toUtf8().contains("\r\n" + line + "\r\n"));
}

void TestCommMime::recipientHeaders_data()
{
    QTest::addColumn<QStringList>("to");
    QTest::addColumn<QStringList>("cc");
    QTest::addColumn<QByteArray>("toLine");
    QTest::addColumn<QByteArray>("ccLine");
    QTest::newRow("two To, no Cc") << QStringList{QStringLiteral("a@x.test"), QStringLiteral("b@x.test")}
                                   << QStringList() << QByteArray("To: <a@x.test>, <b@x.test>")
                                   << QByteArray();
    QTest::newRow("no To, one Cc") << QStringList() << QStringList{QStringLiteral("c@x.test")}
                                   << QByteArray("To:") << QByteArray("Cc: <c@x.test>");
}

void TestCommMime::recipientHeaders()
{
    QFETCH(QStringList, to);
    QFETCH(QStringList, cc);
    QFETCH(QByteArray, toLine);
    QFETCH(QByteArray, ccLine);
    MimeMessage message;
    message.setSender(EmailAddress(QStringLiteral("me@x.test"), QStringLiteral("Me")));
    for (const QString &address : to)
        message.addTo(EmailAddress(address));
    for (const QString &address : cc)
        message.addCc(EmailAddress(address));
    message.addBcc(EmailAddress(QStringLiteral("hidden@x.test"), QStringLiteral("Hidden")));
    const QByteArray text = message.toString().toUtf8();
    QVERIFY(text.contains("\r\n" + toLine + "\r\n"));
    QCOMPARE(text.contains("\r\nCc:"), !ccLine.isEmpty());
    if (!ccLine.isEmpty())
        QVERIFY(text.contains("\r\n" + ccLine + "\r\n"));
    QVERIFY(!text.contains("hidden"));
    QVERIFY(!text.contains("Hidden"));
}

void TestCommMime::partHeads()
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("pic.png")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("PNG");
    file.close();
    MimeInlineFile inlineFile(&file);
    inlineFile.setContentId(QStringLiteral("pic1"));
    QCOMPARE(written(inlineFile), QByteArray("Content-Type: application/octet-stream; name=\"pic.png\"\r\n"
                                             "Content-Transfer-Encoding: base64\r\n"
                                             "Content-ID: <pic1>\r\n"
                                             "Content-Disposition: inline\r\n"
                                             "\r\n"
                                             "UE5H\r\n\r\n"));

    // A file that cannot be read writes empty content.
    QFile missing(dir.filePath(QStringLiteral("missing.txt")));
    MimeAttachment attachment(&missing);
    QVERIFY(!attachment.isReadable());
    QCOMPARE(bodyOf(written(attachment)), QByteArray("\r\n\r\n"));

    MimeText text(QStringLiteral("ü"));
    text.setCharset(QStringLiteral("ISO-8859-1"));
    QCOMPARE(bodyOf(written(text)), QByteArray("\xfc\r\n"));
}

void TestCommMime::boundaries()
{
    MimeMultiPart first;
    MimeMultiPart second(MimeMultiPart::Alternative);
    QVERIFY(first.getBoundary() != second.getBoundary());
    QCOMPARE(second.getContentType(), QStringLiteral("multipart/alternative"));
    second.setMimeType(MimeMultiPart::Mixed);
    QCOMPARE(second.getContentType(), QStringLiteral("multipart/mixed"));
    QVERIFY(written(second).endsWith("\r\n\r\n--" + second.getBoundary().toLatin1() + "--\r\n"));
}

KELVARIN_TEST_MAIN(TestCommMime)
#include "tst_comm_mime.moc"
