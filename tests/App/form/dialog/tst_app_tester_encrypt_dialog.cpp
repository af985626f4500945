#include "TestMain.h"
#include "form/dialog/TesterEncryptDialog.h"
#include "qui/Toast.h"

#include <QClipboard>
#include <QJsonDocument>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextEdit>

using namespace KelvarinTest;

namespace {

const QByteArray key24 = "0123456789abcdefghijklmn";

// The reference cipher: openssl's AES-192-ECB with PKCS #7, as Base64 on one line.
QString opensslEncrypt(const QByteArray &plain, const QByteArray &key)
{
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("enc"), QStringLiteral("-aes-192-ecb"), QStringLiteral("-K"),
                   QString::fromLatin1(key.toHex()), QStringLiteral("-base64"), QStringLiteral("-A")});
    openssl.write(plain);
    openssl.closeWriteChannel();
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        return QStringLiteral("openssl failed: ") + QString::fromUtf8(openssl.readAllStandardError());
    return QString::fromLatin1(openssl.readAllStandardOutput().trimmed());
}

QStringList g_traces;
void traceHandler(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_traces << message;
}

// The window with its tips recorded and the file to load chosen by the test.
class Dialog : public TesterEncryptDialog
{
public:
    Dialog() : tips(Toast::instance(), &Toast::tipRequested) {}

    QSignalSpy tips;
    QString nextPath;

    QString content() const { return findChild<QTextEdit *>(QStringLiteral("lePlainText"))->toPlainText(); }
    void setContent(const QString &text)
    {
        findChild<QTextEdit *>(QStringLiteral("lePlainText"))->setPlainText(text);
    }
    void setKey(const QByteArray &key)
    {
        findChild<QLineEdit *>(QStringLiteral("leKey"))->setText(QString::fromUtf8(key));
    }
    void click(const char *button)
    {
        QPushButton *b = findChild<QPushButton *>(QLatin1String(button));
        QVERIFY(b);
        b->click();
    }
    int lastLevel() const { return tips.isEmpty() ? -1 : tips.last().at(0).toInt(); }
    QString lastTip() const { return tips.isEmpty() ? QString() : tips.last().at(1).toString(); }

protected:
    QString askFilePath() override { return nextPath; }
};

} // namespace

// The cipher window, offscreen, against openssl.
class TestTesterEncryptDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Toast::setSuppressed(false); }

    void formAsBuilt()
    {
        Dialog dialog;
        QCOMPARE(dialog.objectName(), QStringLiteral("TesterEncryptDialog"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("加解密工具"));
        QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("leKey"))->text(), QString());
        QVERIFY(dialog.findChild<QLineEdit *>(QStringLiteral("leFilePath"))->isReadOnly());
        for (const char *name : {"pbDecrypt", "pbEncrypt", "pbDecryptKeySecret", "pbEncryptKeySecret",
                                 "pbCopyPlainText", "pbClear", "pbSelectFile"})
            QVERIFY2(dialog.findChild<QPushButton *>(QLatin1String(name)), name);
    }

    void textRoundTripsAsOpenssl_data()
    {
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<int>("base64Length");
        QTest::newRow("abc") << QByteArray("abc") << 24;
        QTest::newRow("one whole block") << QByteArray("0123456789abcdef") << 44;
        QTest::newRow("utf-8") << QStringLiteral("加解密 ✓").toUtf8() << 24;
        QTest::newRow("1 MiB + 1") << QByteArray(1048577, 'x') << 1398124;
    }

    void textRoundTripsAsOpenssl()
    {
        QFETCH(QByteArray, plain);
        QFETCH(int, base64Length);
        Dialog dialog;
        dialog.setKey(key24);
        dialog.setContent(QString::fromUtf8(plain));
        dialog.click("pbEncrypt");
        QCOMPARE(dialog.lastTip(), QStringLiteral("加密完成"));
        QCOMPARE(dialog.lastLevel(), 0);
        QCOMPARE(dialog.content().size(), base64Length);
        QCOMPARE(dialog.content(), opensslEncrypt(plain, key24));
        dialog.click("pbDecrypt");
        QCOMPARE(dialog.lastTip(), QStringLiteral("解密完成"));
        QCOMPARE(dialog.content().toUtf8(), plain);
    }

    // A cipher failure leaves the content as it was and says why at the warning level.
    void cipherFailuresChangeNothing_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("cause");
        const QString cipher = opensslEncrypt("abc", key24);
        QTest::newRow("16-byte key") << QByteArray(16, 'k') << "abc"
                                     << "pbEncrypt"
                                     << "密钥长度必须为24字节，当前为16字节";
        QTest::newRow("32-byte key") << QByteArray(32, 'k') << cipher << "pbDecrypt"
                                     << "密钥长度必须为24字节，当前为32字节";
        QTest::newRow("empty key") << QByteArray() << "abc"
                                   << "pbEncrypt"
                                   << "当前为0字节";
        QTest::newRow("not whole blocks")
            << key24 << QString::fromLatin1(QByteArray(20, 'c').toBase64()) << "pbDecrypt"
            << "密文长度不是16字节的整数倍（20字节）";
        QTest::newRow("wrong key") << QByteArray(24, 'w') << cipher << "pbDecrypt"
                                   << "填充无效";
    }

    void cipherFailuresChangeNothing()
    {
        QFETCH(QByteArray, key);
        QFETCH(QString, content);
        QFETCH(QString, button);
        QFETCH(QString, cause);
        Dialog dialog;
        dialog.setKey(key);
        dialog.setContent(content);
        dialog.click(button.toLatin1().constData());
        QCOMPARE(dialog.content(), content);
        QCOMPARE(dialog.lastLevel(), 1);
        QVERIFY2(dialog.lastTip().contains(cause), qPrintable(dialog.lastTip()));
    }

    void refusalsChangeNothing_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("tip");
        QTest::newRow("encrypt empty") << key24 << ""
                                       << "pbEncrypt"
                                       << "内容为空，无法加密";
        QTest::newRow("decrypt empty") << key24 << ""
                                       << "pbDecrypt"
                                       << "内容为空，无法解密";
        QTest::newRow("fields empty") << key24 << ""
                                      << "pbEncryptKeySecret"
                                      << "内容为空，请先输入要加密的内容";
        QTest::newRow("fields no key") << QByteArray() << "{}"
                                       << "pbDecryptKeySecret"
                                       << "请先输入解密密钥";
        QTest::newRow("trailing comma") << key24 << "{\"appKey\": \"a\",}"
                                        << "pbEncryptKeySecret"
                                        << "无法解析JSON内容，请确保内容是有效的JSON格式";
        QTest::newRow("array of plain values") << key24 << "[1, \"appKey\", null]"
                                               << "pbEncryptKeySecret"
                                               << "未找到可加密的appKey和appSecret字段";
        QTest::newRow("number appKey") << key24 << "{\"appKey\": 5}"
                                       << "pbEncryptKeySecret"
                                       << "未找到可加密的appKey和appSecret字段";
    }

    void refusalsChangeNothing()
    {
        QFETCH(QByteArray, key);
        QFETCH(QString, content);
        QFETCH(QString, button);
        QFETCH(QString, tip);
        Dialog dialog;
        dialog.setKey(key);
        dialog.setContent(content);
        dialog.click(button.toLatin1().constData());
        QCOMPARE(dialog.content(), content);
        QCOMPARE(dialog.lastTip(), tip);
        QCOMPARE(dialog.lastLevel(), 1);
    }

    // Every object at any depth is counted; only non-empty own fields are rewritten, as openssl
    // would; decrypting gives the document back; plain values reach no trace.
    void keyFieldsWalkTheDocument()
    {
        const QString plainKey = QStringLiteral("PLAIN-KEY-7f3a");
        const QString document = QStringLiteral(R"({"engine": {"appKey": "%1", "name": "n"},
            "list": [{"appSecret": ""}, {"n": 1}]})")
                                     .arg(plainKey);
        Dialog dialog;
        dialog.setKey(key24);
        dialog.setContent(document);
        g_traces.clear();
        const QtMessageHandler previous = qInstallMessageHandler(traceHandler);
        dialog.click("pbEncryptKeySecret");
        const QString encrypted = dialog.content();
        dialog.click("pbDecryptKeySecret");
        qInstallMessageHandler(previous);

        QCOMPARE(dialog.tips.size(), 2);
        QCOMPARE(dialog.tips.at(0).at(1).toString(),
                 QStringLiteral("已成功加密JSON中的appKey和appSecret，共处理4个对象，成功加密1个"));
        QCOMPARE(dialog.tips.at(1).at(1).toString(),
                 QStringLiteral("已成功解密JSON中的appKey和appSecret，共处理4个对象，成功解密1个"));
        const QJsonObject walked = QJsonDocument::fromJson(encrypted.toUtf8()).object();
        QCOMPARE(walked.value("engine").toObject().value("appKey").toString(),
                 opensslEncrypt(plainKey.toUtf8(), key24));
        QCOMPARE(walked.value("list").toArray().at(0).toObject().value("appSecret").toString(), QString());
        QCOMPARE(QJsonDocument::fromJson(dialog.content().toUtf8()),
                 QJsonDocument::fromJson(document.toUtf8()));
        QVERIFY(!g_traces.isEmpty());
        for (const QString &line : qAsConst(g_traces))
            QVERIFY2(!line.contains(plainKey), qPrintable(line));
    }

    // A field the cipher fails on keeps its value and is not counted; the tip names the cause.
    void failedFieldsAreKeptAndNotCounted()
    {
        const QString good = opensslEncrypt("secret", key24);
        const QString document =
            QStringLiteral(R"([{"appKey": "%1"}, {"appSecret": "bm90IGJsb2Nrcw=="}])").arg(good);
        Dialog dialog;
        dialog.setKey(key24);
        dialog.setContent(document);
        dialog.click("pbDecryptKeySecret");
        QCOMPARE(dialog.lastLevel(), 1);
        QVERIFY2(dialog.lastTip().startsWith(
                     QStringLiteral("已成功解密JSON中的appKey和appSecret，共处理2个对象，成功解密1个")),
                 qPrintable(dialog.lastTip()));
        QVERIFY(dialog.lastTip().contains(QStringLiteral("密文长度不是16字节的整数倍")));
        const QJsonArray walked = QJsonDocument::fromJson(dialog.content().toUtf8()).array();
        QCOMPARE(walked.at(0).toObject().value("appKey").toString(), QStringLiteral("secret"));
        QCOMPARE(walked.at(1).toObject().value("appSecret").toString(), QStringLiteral("bm90IGJsb2Nrcw=="));

        // Nothing decrypts: the content stays and the cause is the tip.
        Dialog wrongKey;
        wrongKey.setKey(QByteArray(24, 'w'));
        wrongKey.setContent(document);
        wrongKey.click("pbDecryptKeySecret");
        QCOMPARE(wrongKey.content(), document);
        QCOMPARE(wrongKey.lastLevel(), 1);
        QVERIFY2(wrongKey.lastTip().startsWith(QStringLiteral("解密失败: ")), qPrintable(wrongKey.lastTip()));
    }

    void filesLoadWithTheSizeWarningAboveOneMebibyte_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QStringList>("tips");
        QTest::newRow("empty") << 0 << QStringList{};
        QTest::newRow("1 MiB") << 1048576 << QStringList{"文件内容已加载"};
        QTest::newRow("1 MiB + 1") << 1048577
                                   << QStringList{"文件较大，可能会影响显示和处理性能", "文件内容已加载"};
    }

    void filesLoadWithTheSizeWarningAboveOneMebibyte()
    {
        QFETCH(int, size);
        QFETCH(QStringList, tips);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("data.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'a'));
        file.close();
        Dialog dialog;
        dialog.setContent(QStringLiteral("before"));
        dialog.nextPath = path;
        dialog.click("pbSelectFile");
        QStringList shown;
        for (const auto &tip : qAsConst(dialog.tips))
            shown << tip.at(1).toString();
        QCOMPARE(shown, tips);
        QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("leFilePath"))->text(), path);
        QCOMPARE(dialog.content().size(), size == 0 ? 6 : size);
    }

    void missingFileAndCancelKeepTheContent()
    {
        Dialog dialog;
        dialog.setContent(QStringLiteral("before"));
        dialog.click("pbSelectFile");
        QVERIFY(dialog.tips.isEmpty());
        dialog.nextPath = QStringLiteral("/nonexistent/file.json");
        dialog.click("pbSelectFile");
        QCOMPARE(dialog.lastLevel(), 1);
        QVERIFY(dialog.lastTip().startsWith(QStringLiteral("读取失败: ")));
        QCOMPARE(dialog.content(), QStringLiteral("before"));
    }

    void copyAndClear()
    {
        Dialog dialog;
        QApplication::clipboard()->setText(QStringLiteral("untouched"));
        dialog.click("pbCopyPlainText");
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("untouched"));
        QVERIFY(dialog.tips.isEmpty());
        dialog.setKey(key24);
        dialog.setContent(QStringLiteral("text ✓"));
        dialog.click("pbCopyPlainText");
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("text ✓"));
        QCOMPARE(dialog.lastTip(), QStringLiteral("内容已复制到剪贴板"));
        dialog.click("pbClear");
        QCOMPARE(dialog.content(), QString());
        QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("leKey"))->text(), QString::fromLatin1(key24));
        QCOMPARE(dialog.lastTip(), QStringLiteral("内容已清除"));
    }
};

KELVARIN_TEST_MAIN(TestTesterEncryptDialog)
#include "tst_app_tester_encrypt_dialog.moc"
