// The proxy tester dialog of the built Proxvel module, opened as the program opens it
// (proxyTestLoader, showTesterDialog): the connection-time test through a real tinyproxy, a
// refusing proxy and directly, the hand-back of a proxy, and the manual recognition test of a
// sox-made PCM file against the fake AIUI service.

#include "FakeAsrScripts.h"
#include "FakeWsServer.h"
#include "LogCapture.h"
#include "ProxyTestInterface.h"
#include "TestMain.h"
#include "TinyProxy.h"
#include "config/Configurations.h"
#include "util/PluginLoader.h"

#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTableWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

using namespace KelvarinTest;

namespace {

const QString appId = QStringLiteral("c3e17d90");
const QString otherAppId = QStringLiteral("d4f28e01");
const QString appKey = QStringLiteral("proxvel-app-key");

quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QStringList columnTexts(const QTableWidget *table, int column)
{
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row)
        texts << (table->item(row, column) ? table->item(row, column)->text() : QString());
    return texts;
}

QStringList itemTexts(const QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

// The open modal box, closed; its title and text, or empty texts when there is none.
QPair<QString, QString> takeModalBox()
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box)
        return {};
    const QPair<QString, QString> texts{box->windowTitle(), box->text()};
    box->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return texts;
}

int visibleBoxes()
{
    int count = 0;
    for (QWidget *widget : QApplication::topLevelWidgets())
        count += qobject_cast<QMessageBox *>(widget) && widget->isVisible() ? 1 : 0;
    return count;
}

// The binary frames of a connection, the end marker as text.
QStringList frameSizes(const FakeWsServer &server, int connection)
{
    QStringList sizes;
    for (const FakeWsFrame &frame : server.framesOf(connection))
        sizes << (frame.data == "--end--" ? QStringLiteral("end") : QString::number(frame.data.size()));
    return sizes;
}

} // namespace

class TestProxvelDialog : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<FakeWsServer> m_server;
    std::unique_ptr<FakeWsServer> m_otherServer;
    TinyProxy m_tinyproxy;
    QString m_closed;
    QString m_pcm;   // 10000 bytes
    QString m_empty; // 0 bytes
    ProxyTestInterface *m_root = nullptr;

    QDialog *openDialog(const QString &language)
    {
        QSet<QWidget *> before;
        for (QWidget *widget : QApplication::topLevelWidgets())
            before.insert(widget);
        m_root->showTesterDialog(language);
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (!before.contains(widget) && widget->objectName() == QLatin1String("TesterProxyDialog"))
                return qobject_cast<QDialog *>(widget);
        }
        return nullptr;
    }

    template <typename T> static T *child(QDialog *dialog, const char *name)
    {
        return dialog->findChild<T *>(QLatin1String(name));
    }

    static void startManual(QDialog *dialog, const QString &file, int engine, const QString &proxy)
    {
        child<QLineEdit>(dialog, "lePCMFile")->setText(file);
        child<QComboBox>(dialog, "cbAsrEngineType")->setCurrentIndex(engine);
        auto *proxies = child<QComboBox>(dialog, "cbProxy");
        proxies->setCurrentIndex(proxies->findData(proxy));
        child<QPushButton>(dialog, "pbStartManualTest")->click();
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<QMap<QString, qint64>>("QMap<QString,qint64>&");
        Configurations::get()->initialize();
        if (!TinyProxy::available())
            QSKIP("tinyproxy is not installed");
        QVERIFY2(m_tinyproxy.start(), qPrintable(m_tinyproxy.errorString()));
        m_closed = QStringLiteral("127.0.0.1:%1").arg(closedPort());

        QSslCertificate certificate;
        QSslKey key;
        QVERIFY(FakeWsServer::makeTestCertificate(m_dir.path(), &certificate, &key));
        QSslConfiguration trust = QSslConfiguration::defaultConfiguration();
        trust.setCaCertificates(trust.caCertificates() << certificate);
        QSslConfiguration::setDefaultConfiguration(trust);
        m_server = std::make_unique<FakeWsServer>();
        QVERIFY(m_server->listenTls(certificate, key));
        AsrScripts::aiui(*m_server, appId, appKey);
        m_otherServer = std::make_unique<FakeWsServer>();
        QVERIFY(m_otherServer->listenTls(certificate, key));
        AsrScripts::aiui(*m_otherServer, otherAppId, appKey);

        m_pcm = m_dir.filePath(QStringLiteral("speech.pcm"));
        QProcess sox;
        sox.start(QStringLiteral("sox"),
                  {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-b"),
                   QStringLiteral("16"), QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-e"),
                   QStringLiteral("signed"), QStringLiteral("-t"), QStringLiteral("raw"), m_pcm,
                   QStringLiteral("synth"), QStringLiteral("0.3125"), QStringLiteral("sine"),
                   QStringLiteral("440")});
        QVERIFY(sox.waitForFinished(30000));
        QCOMPARE(QFileInfo(m_pcm).size(), qint64(10000));
        m_empty = m_dir.filePath(QStringLiteral("empty.pcm"));
        QFile empty(m_empty);
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();

        m_root = availablePlugin(&proxyTestLoader, "Proxvel");
        QVERIFY2(m_root, "the Proxvel plug-in did not load");
        auto entry = [](const QString &id, const QString &url, int type, const QJsonArray &languages) {
            return QJsonObject{{"desc", QString(QStringLiteral("AIUI ") + id)},
                               {"type", type},
                               {"appId", id},
                               {"appKey", appKey},
                               {"appSecret", "unused"},
                               {"url", url},
                               {"lang", languages}};
        };
        const QJsonArray entries{
            entry(appId, m_server->url("/v1/aiui"), 0,
                  QJsonArray{QJsonObject{{"desc", "中文"}, {"param", "main"}},
                             QJsonObject{{"desc", "English"}, {"param", "english"}}}),
            entry(otherAppId, m_otherServer->url("/v1/aiui"), 0, QJsonArray()),
            entry(QStringLiteral("e5a39f12"), m_server->url("/v1/aiui"), 7, QJsonArray())};
        m_root->setEngineConfig(QString::fromUtf8(QJsonDocument(entries).toJson()));
    }

    void cleanup()
    {
        while (QApplication::activeModalWidget())
            takeModalBox();
        for (QWidget *widget : QApplication::topLevelWidgets())
            widget->hide();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Before any list is given: nothing to test; Start Test only empties the table.
    void emptyListOnlyEmptiesTheTable()
    {
        QDialog *dialog = openDialog(QStringLiteral("en"));
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        auto *progress = child<QProgressBar>(dialog, "progressBar");
        QCOMPARE(progress->maximum(), 0);
        auto *table = child<QTableWidget>(dialog, "tbwResult");
        QCOMPARE(table->columnCount(), 0);
        table->setColumnCount(2);
        table->setRowCount(2);
        const int handshakes = m_server->tcpConnectionCount();
        child<QPushButton>(dialog, "pbStartTest")->click();
        QCOMPARE(table->rowCount(), 0);
        QTest::qWait(100);
        QCOMPARE(child<QPlainTextEdit>(dialog, "pteLog")->toPlainText(), QString());
        QCOMPARE(m_server->tcpConnectionCount(), handshakes);
        QCOMPARE(child<QComboBox>(dialog, "cbProxyList")->count(), 0);
    }

    void automaticTest_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("texts"); // title, direct in the boxes, direct in the table, end
        const QStringList english{"Proxy Connection Test", "Direct", "Direct connection", "Test Finished"};
        const QStringList chinese{"代理连接测试", "直连", "直连", "测试结束"};
        QTest::newRow("zh-CN") << QStringLiteral("zh-CN") << chinese;
        QTest::newRow("zh in capitals, inside") << QStringLiteral("cmn_ZH") << chinese;
        QTest::newRow("en") << QStringLiteral("en") << english;
        QTest::newRow("no language") << QString() << english;
    }

    // Rows in key order, direct first, a proxy as its host alone, "NaN" for a failure; each step
    // in the log pane; the tunnel through tinyproxy.
    void automaticTest()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, texts);
        const QString proxy = m_tinyproxy.hostPort();
        m_root->setProxyList(QStringList{QString(), proxy, m_closed}.join(';'));
        QDialog *dialog = openDialog(language);
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), texts.at(0));
        QVERIFY(!(dialog->windowFlags() & Qt::WindowContextHelpButtonHint));
        auto *list = child<QComboBox>(dialog, "cbProxyList");
        QCOMPARE(itemTexts(list), (QStringList{texts.at(1), "127.0.0.1", "127.0.0.1"}));
        QCOMPARE(list->itemData(1).toString(), proxy);
        QCOMPARE(list->itemData(2).toString(), m_closed);
        QCOMPARE(itemTexts(child<QComboBox>(dialog, "cbProxy")), itemTexts(list));
        auto *progress = child<QProgressBar>(dialog, "progressBar");
        QCOMPARE(progress->minimum(), 0);
        QCOMPARE(progress->maximum(), 3);

        const QString connect = QStringLiteral("CONNECT 127.0.0.1:%1").arg(m_server->port());
        const int tunnels = m_tinyproxy.output().count(connect);
        child<QPushButton>(dialog, "pbStartTest")->click();
        auto *pane = child<QPlainTextEdit>(dialog, "pteLog");
        QTRY_VERIFY_WITH_TIMEOUT(pane->toPlainText().contains(texts.at(3)), 60000);
        QCOMPARE(progress->value(), 3);

        auto *table = child<QTableWidget>(dialog, "tbwResult");
        QCOMPARE(table->columnCount(), 2);
        QCOMPARE(table->columnWidth(0), 200);
        QStringList keys{QString(), proxy, m_closed};
        keys.sort();
        QStringList names;
        for (const QString &key : keys)
            names << (key.isEmpty() ? texts.at(2) : QStringLiteral("127.0.0.1"));
        QCOMPARE(columnTexts(table, 0), names);
        const QStringList times = columnTexts(table, 1);
        for (int row = 0; row < keys.size(); ++row) {
            if (keys.at(row) == m_closed)
                QCOMPARE(times.at(row), QStringLiteral("NaN"));
            else
                QVERIFY2(times.at(row).toLongLong() > 0, qPrintable(times.at(row)));
        }
        const QStringList lines = pane->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3 * 3 + 1);
        QCOMPARE(lines.last(), texts.at(3));
        QVERIFY(lines.at(3).endsWith(QStringLiteral("127.0.0.1 ") + lines.at(0)));
        QVERIFY2(!lines.join('|').contains(QString::number(m_tinyproxy.port())), qPrintable(lines.join('|')));
        QTRY_COMPARE(m_tinyproxy.output().count(connect), tunnels + 1);
    }

    // A new run replaces the running one: the old run's pause is gone with it, so no attempt
    // runs twice and one end is written.
    void startTestDuringARun()
    {
        m_root->setProxyList(m_closed + QStringLiteral(";"));
        QDialog *dialog = openDialog(QStringLiteral("en"));
        QVERIFY(dialog);
        auto *start = child<QPushButton>(dialog, "pbStartTest");
        auto *pane = child<QPlainTextEdit>(dialog, "pteLog");
        start->click();
        QPointer<QObject> first = dialog->findChild<QObject *>(QStringLiteral("tester"));
        QVERIFY(first);
        auto *pause = first->findChild<QTimer *>(QStringLiteral("nextAttempt"));
        QTRY_VERIFY_WITH_TIMEOUT(pause->isActive(), 30000);
        QCOMPARE(pause->interval(), 500);
        start->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(first.isNull());
        QTRY_VERIFY_WITH_TIMEOUT(pane->toPlainText().contains(QStringLiteral("Test Finished")), 60000);
        QTest::qWait(700);
        const QString log = pane->toPlainText();
        QCOMPARE(log.count(QStringLiteral("Test Finished")), 1);
        // Direct: once in the new run, never from the old run's pause.
        QCOMPARE(log.count(QRegularExpression(QStringLiteral("^Start Test \\.\\.\\.$"),
                                              QRegularExpression::MultilineOption)),
                 1);
        QCOMPARE(child<QTableWidget>(dialog, "tbwResult")->rowCount(), 2);
    }

    // The chosen entry goes back with its port, through the module's switchProxy.
    void chooseProxy()
    {
        const QString proxy = m_tinyproxy.hostPort();
        m_root->setProxyList(QStringList{QString(), proxy}.join(';'));
        QDialog *dialog = openDialog(QStringLiteral("en"));
        QVERIFY(dialog);
        QSignalSpy chosen(m_root, &ProxyTestInterface::switchProxy);
        auto *list = child<QComboBox>(dialog, "cbProxyList");
        list->setCurrentIndex(1);
        child<QPushButton>(dialog, "pbChooseProxy")->click();
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.first().first().toString(), proxy);
        QCOMPARE(takeModalBox(), qMakePair(QStringLiteral("Switch Proxy Server"),
                                           QStringLiteral("Proxy switched successfully")));
        list->setCurrentIndex(0);
        child<QPushButton>(dialog, "pbChooseProxy")->click();
        QCOMPARE(chosen.size(), 2);
        QCOMPARE(chosen.last().first().toString(), QString());
        takeModalBox();
    }

    // 10000 bytes through tinyproxy as 3036, 3036, 3036, 892 and the end marker, 100 ms apart;
    // the engine stops 500 ms after the end of the file; only final results show, joined.
    void manualTest()
    {
        const QString proxy = m_tinyproxy.hostPort();
        m_root->setProxyList(QStringList{QString(), proxy}.join(';'));
        QDialog *dialog = openDialog(QStringLiteral("en"));
        QVERIFY(dialog);
        QVERIFY(child<QLineEdit>(dialog, "lePCMFile")->text().endsWith(QStringLiteral("/testdata/zh.pcm")));
        QCOMPARE(itemTexts(child<QComboBox>(dialog, "cbAsrEngineType")),
                 (QStringList{"AIUI " + appId, "AIUI " + otherAppId, "AIUI e5a39f12"}));
        auto *languages = child<QComboBox>(dialog, "cbAsrLang");
        QCOMPARE(itemTexts(languages), (QStringList{"中文", "English"}));
        languages->setCurrentIndex(1);

        m_server->enqueue({FakeWsReply::text(AsrScripts::aiuiResult(QStringLiteral("你好"), "rpl")),
                           FakeWsReply::text(AsrScripts::aiuiResult(QStringLiteral("世界"), "apd")),
                           FakeWsReply::text(AsrScripts::aiuiResult(QStringLiteral("！"), "", true, true))},
                          [](const FakeWsFrame &frame) { return frame.data == "--end--"; });
        const int connections = m_server->connectionCount();
        const QString connect = QStringLiteral("CONNECT 127.0.0.1:%1").arg(m_server->port());
        const int tunnels = m_tinyproxy.output().count(connect);
        auto *feed = dialog->findChild<QTimer *>(QStringLiteral("feedTimer"));
        auto *stop = dialog->findChild<QTimer *>(QStringLiteral("stopTimer"));
        QSignalSpy stopped(stop, &QTimer::timeout);
        LogCapture log;
        startManual(dialog, m_pcm, 0, proxy);
        QVERIFY(feed->isActive());
        QCOMPARE(feed->interval(), 100);
        QCOMPARE(stop->interval(), 500);
        QVERIFY(stop->isSingleShot());
        QVERIFY(m_server->waitForConnections(connections + 1, 30000));
        const int connection = m_server->handshakes().at(connections).connection;
        const QJsonObject params =
            QJsonDocument::fromJson(QByteArray::fromBase64(m_server->handshakes()
                                                               .at(connections)
                                                               .query.queryItemValue(QStringLiteral("param"))
                                                               .toLatin1()))
                .object();
        QCOMPARE(params.value(QLatin1String("scene")).toString(), QStringLiteral("english"));
        auto *content = child<QPlainTextEdit>(dialog, "pteAsrContent");
        QTRY_COMPARE_WITH_TIMEOUT(content->toPlainText(), QStringLiteral("你好世界！"), 30000);
        QCOMPARE(frameSizes(*m_server, connection), (QStringList{"3036", "3036", "3036", "892", "end"}));
        QCOMPARE(stopped.size(), 1);
        QVERIFY(!feed->isActive());
        QCOMPARE(m_tinyproxy.output().count(connect), tunnels + 1);
        QCOMPARE(log.linesWith(QStringLiteral("File size :")).size(), 1);
        QVERIFY(log.linesWith(QStringLiteral("File size :")).first().contains(QStringLiteral("10000")));
    }

    // An empty file: the first tick finds the end, the engine stops 500 ms later; an engine
    // entry without languages gets an empty parameter.
    void emptyFileWithoutLanguages()
    {
        m_root->setProxyList(QString());
        QDialog *dialog = openDialog(QStringLiteral("en"));
        QVERIFY(dialog);
        child<QComboBox>(dialog, "cbAsrEngineType")->setCurrentIndex(1);
        QCOMPARE(child<QComboBox>(dialog, "cbAsrLang")->count(), 0);
        auto *feed = dialog->findChild<QTimer *>(QStringLiteral("feedTimer"));
        auto *stop = dialog->findChild<QTimer *>(QStringLiteral("stopTimer"));
        QSignalSpy ticks(feed, &QTimer::timeout);
        QSignalSpy stopped(stop, &QTimer::timeout);
        const int connections = m_otherServer->connectionCount();
        LogCapture log;
        startManual(dialog, m_empty, 1, QString());
        QVERIFY(stopped.wait(30000));
        QCOMPARE(ticks.size(), 1);
        QVERIFY(!feed->isActive());
        QVERIFY(m_otherServer->waitForConnections(connections + 1, 30000));
        const int connection = m_otherServer->handshakes().at(connections).connection;
        QTRY_COMPARE_WITH_TIMEOUT(frameSizes(*m_otherServer, connection), QStringList{"end"}, 30000);
        const QStringList language = log.linesWith(QStringLiteral("asrLang:"));
        QCOMPARE(language.size(), 1);
        QVERIFY2(language.first().trimmed().endsWith(QStringLiteral("asrLang:")),
                 qPrintable(language.first()));
    }

    // A new start during a feed ends the old feeding first: the new engine gets only its own file.
    void restartDuringAFeed()
    {
        m_root->setProxyList(QString());
        QDialog *dialog = openDialog(QStringLiteral("en"));
        QVERIFY(dialog);
        auto *feed = dialog->findChild<QTimer *>(QStringLiteral("feedTimer"));
        auto *stop = dialog->findChild<QTimer *>(QStringLiteral("stopTimer"));
        QSignalSpy ticks(feed, &QTimer::timeout);
        QSignalSpy stopped(stop, &QTimer::timeout);
        const int connections = m_otherServer->connectionCount();
        startManual(dialog, m_pcm, 1, QString());
        QTRY_VERIFY_WITH_TIMEOUT(ticks.size() >= 2, 30000);
        startManual(dialog, m_empty, 1, QString());
        QVERIFY(stopped.wait(30000));
        QTRY_VERIFY_WITH_TIMEOUT(m_otherServer->connectionCount() > connections, 30000);
        // The connection that got the end marker got nothing else.
        QStringList ended;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                ended.clear();
                for (int i = connections; i < m_otherServer->connectionCount(); ++i) {
                    const QStringList frames =
                        frameSizes(*m_otherServer, m_otherServer->handshakes().at(i).connection);
                    if (frames.contains(QStringLiteral("end")))
                        ended << frames.join(QLatin1Char(','));
                }
                return !ended.isEmpty();
            }(),
            30000);
        QCOMPARE(ended, QStringList{"end"});
    }

    void manualFailures_data()
    {
        QTest::addColumn<QString>("file"); // "pcm", or a missing file's name
        QTest::addColumn<int>("engine");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text"); // the start of the box's text
        QTest::newRow("missing file") << "missing.pcm" << 0 << "Fail to open file"
                                      << "File not found: ";
        QTest::newRow("unknown engine type") << "pcm" << 2 << "Fail to create ASR engine"
                                             << "Fail to create ASR engine";
    }

    // A missing file or an engine that cannot be made: the box, and nothing starts.
    void manualFailures()
    {
        QFETCH(QString, file);
        QFETCH(int, engine);
        QFETCH(QString, title);
        QFETCH(QString, text);
        m_root->setProxyList(QString());
        QDialog *dialog = openDialog(QStringLiteral("en"));
        QVERIFY(dialog);
        const QString path = file == QLatin1String("pcm") ? m_pcm : m_dir.filePath(file);
        const int connections = m_server->tcpConnectionCount();
        startManual(dialog, path, engine, QString());
        const QPair<QString, QString> box = takeModalBox();
        QCOMPARE(box.first, title);
        QVERIFY2(box.second.startsWith(text), qPrintable(box.second));
        if (file != QLatin1String("pcm"))
            QCOMPARE(box.second, text + path);
        QVERIFY(!dialog->findChild<QTimer *>(QStringLiteral("feedTimer"))->isActive());
        QTest::qWait(200);
        QCOMPARE(m_server->tcpConnectionCount(), connections);
    }

    // A refusing proxy: one box for the run, the feeding stopped; later errors only logged.
    void socketErrorOneBoxPerRun()
    {
        m_root->setProxyList(m_closed);
        QDialog *dialog = openDialog(QStringLiteral("en"));
        QVERIFY(dialog);
        auto *feed = dialog->findChild<QTimer *>(QStringLiteral("feedTimer"));
        startManual(dialog, m_pcm, 0, m_closed);
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget(), 30000);
        QVERIFY(!feed->isActive());
        QTest::qWait(600);
        QCOMPARE(visibleBoxes(), 1);
        QCOMPARE(takeModalBox(), qMakePair(QStringLiteral("Fail to connect ASR engine"),
                                           QStringLiteral("Fail to connect ASR engine")));
        // A new run may show its own box again.
        startManual(dialog, m_pcm, 0, m_closed);
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget(), 30000);
        QCOMPARE(visibleBoxes(), 1);
    }
};

KELVARIN_TEST_MAIN(TestProxvelDialog)
#include "tst_proxvel_dialog.moc"
