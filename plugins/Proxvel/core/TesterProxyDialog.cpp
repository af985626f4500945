#include "TesterProxyDialog.h"

#include "ProxySpeedTester.h"
#include "QsLog.h"
#include "TestConfig.h"
#include "form/dialog/DebugStream.h"
#include "logic/businessLogic/AsrEngine/AsrEngineHelper.h"
#include "logic/businessLogic/AsrEngine/IAsrEngine.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPair>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>

#include <memory>

namespace {

// Key -> (Chinese, English).
const QMap<QString, QPair<QString, QString>> kTexts{
    {QStringLiteral("window_title"),
     {QStringLiteral("代理连接测试"), QStringLiteral("Proxy Connection Test")}},
    {QStringLiteral("tab_auto"), {QStringLiteral("自动测试"), QStringLiteral("Auto Test")}},
    {QStringLiteral("tab_manual"), {QStringLiteral("手动测试"), QStringLiteral("Manual Test")}},
    {QStringLiteral("start_test"), {QStringLiteral("开始测试"), QStringLiteral("Start Test")}},
    {QStringLiteral("test_result"), {QStringLiteral("测试结果"), QStringLiteral("Test Result")}},
    {QStringLiteral("audio_file"), {QStringLiteral("音频文件"), QStringLiteral("Audio File")}},
    {QStringLiteral("choose_file"), {QStringLiteral("..."), QStringLiteral("...")}},
    {QStringLiteral("engine_type"), {QStringLiteral("识别引擎"), QStringLiteral("ASR Engine")}},
    {QStringLiteral("engine_lang"), {QStringLiteral("识别语言"), QStringLiteral("ASR Language")}},
    {QStringLiteral("proxy_server"), {QStringLiteral("代理服务器"), QStringLiteral("Proxy Server")}},
    {QStringLiteral("start_manual_test"), {QStringLiteral("开始测试"), QStringLiteral("Start Test")}},
    {QStringLiteral("asr_content"), {QStringLiteral("识别文本"), QStringLiteral("Recognition Text")}},
    {QStringLiteral("switch_proxy"),
     {QStringLiteral("切换代理服务器"), QStringLiteral("Switch Proxy Server")}},
    {QStringLiteral("direct"), {QStringLiteral("直连"), QStringLiteral("Direct")}},
    {QStringLiteral("connection_time"), {QStringLiteral("连接耗时"), QStringLiteral("Connection Time")}},
    {QStringLiteral("proxy_server_col"), {QStringLiteral("代理服务器"), QStringLiteral("Proxy Server")}},
    {QStringLiteral("auto_test_end"), {QStringLiteral("测试结束"), QStringLiteral("Test Finished")}},
    {QStringLiteral("direct_connection"), {QStringLiteral("直连"), QStringLiteral("Direct connection")}},
    {QStringLiteral("file_not_found"), {QStringLiteral("文件未找到"), QStringLiteral("File not found")}},
    {QStringLiteral("fail_open_file"), {QStringLiteral("打开文件失败"), QStringLiteral("Fail to open file")}},
    {QStringLiteral("fail_create_engine"),
     {QStringLiteral("创建ASR引擎失败"), QStringLiteral("Fail to create ASR engine")}},
    {QStringLiteral("fail_connect_engine"),
     {QStringLiteral("连接ASR引擎失败"), QStringLiteral("Fail to connect ASR engine")}},
    {QStringLiteral("disconnect_engine"),
     {QStringLiteral("断开ASR引擎"), QStringLiteral("disconnect ASR engine")}},
    {QStringLiteral("proxy_switch_success"),
     {QStringLiteral("代理切换成功"), QStringLiteral("Proxy switched successfully")}},
};

const char kTabStyle[] =
    "QTabBar::tab:selected {  background: #1976D2;  color: white;  font-weight: bold;  border-radius: 6px "
    "6px 0 0;}QTabBar::tab {  background: #e3e3e3;  color: #333;  min-width: 100px;  min-height: 28px;  "
    "margin-right: 2px;  border-top-left-radius: 6px;  border-top-right-radius: 6px;  padding: 6px "
    "18px;}QTabBar::tab:hover {  background: #64b5f6;  color: #222;}QTabWidget::pane {  border-top: 2px "
    "solid #1976D2;  top: -1px;}";

template <typename W> W *placed(W *widget, const char *name, int x, int y, int width, int height)
{
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(x, y, width, height);
    return widget;
}

} // namespace

TesterProxyDialog::TesterProxyDialog(QWidget *parent, bool english) : QDialog(parent), m_english(english)
{
    m_feedTimer.setParent(this);
    m_feedTimer.setObjectName(QStringLiteral("feedTimer"));
    m_feedTimer.setInterval(feedIntervalMs);
    connect(&m_feedTimer, &QTimer::timeout, this, &TesterProxyDialog::feedManual);
    m_stopTimer.setParent(this);
    m_stopTimer.setObjectName(QStringLiteral("stopTimer"));
    m_stopTimer.setSingleShot(true);
    m_stopTimer.setInterval(stopDelayMs);
    connect(&m_stopTimer, &QTimer::timeout, this, &TesterProxyDialog::stopManualEngine);

    buildForm();
    QMetaObject::connectSlotsByName(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    m_debugStream = new DebugStream(m_pteLog);
    const QStringList proxies = TestConfig::instance()->proxyList();
    m_progressBar->setRange(0, proxies.size());
    for (const QString &proxy : proxies)
        m_cbProxyList->addItem(proxy.isEmpty() ? text(QStringLiteral("direct")) : proxyDisplayName(proxy),
                               proxy);
    m_tabWidget->setStyleSheet(QString::fromLatin1(kTabStyle));
    applyTexts();
    initTestInputs();
}

TesterProxyDialog::~TesterProxyDialog()
{
    endManualFeed();
    if (m_manualEngine) {
        m_manualEngine->disconnect(this);
        delete m_manualEngine;
    }
    if (m_tester) {
        m_tester->abandon();
        m_tester->disconnect(this);
    }
    delete m_debugStream;
}

void TesterProxyDialog::buildForm()
{
    setObjectName(QStringLiteral("TesterProxyDialog"));
    resize(817, 630);
    m_tabWidget = placed(new QTabWidget(this), "tabWidget", 10, 20, 801, 551);
    auto *tab = new QWidget();
    tab->setObjectName(QStringLiteral("tab"));
    m_pbStartTest = placed(new QPushButton(tab), "pbStartTest", 10, 10, 201, 31);
    m_progressBar = placed(new QProgressBar(tab), "progressBar", 10, 60, 771, 23);
    m_progressBar->setValue(0);
    m_pteLog = placed(new QPlainTextEdit(tab), "pteLog", 10, 100, 771, 151);
    m_label6 = placed(new QLabel(tab), "label_6", 10, 260, 53, 15);
    m_tbwResult = placed(new QTableWidget(tab), "tbwResult", 10, 290, 771, 221);
    m_tabWidget->addTab(tab, QString());

    auto *tab2 = new QWidget();
    tab2->setObjectName(QStringLiteral("tab_2"));
    m_label = placed(new QLabel(tab2), "label", 30, 34, 101, 21);
    m_lePCMFile = placed(new QLineEdit(tab2), "lePCMFile", 140, 30, 551, 31);
    m_pushButton = placed(new QPushButton(tab2), "pushButton", 700, 30, 31, 31);
    m_label2 = placed(new QLabel(tab2), "label_2", 30, 70, 101, 30);
    m_cbAsrEngineType = placed(new QComboBox(tab2), "cbAsrEngineType", 140, 70, 551, 31);
    m_label3 = placed(new QLabel(tab2), "label_3", 30, 110, 101, 30);
    m_cbAsrLang = placed(new QComboBox(tab2), "cbAsrLang", 140, 110, 551, 31);
    m_label4 = placed(new QLabel(tab2), "label_4", 30, 150, 101, 30);
    m_cbProxy = placed(new QComboBox(tab2), "cbProxy", 140, 150, 451, 31);
    m_pbStartManualTest = placed(new QPushButton(tab2), "pbStartManualTest", 603, 152, 91, 31);
    m_label5 = placed(new QLabel(tab2), "label_5", 30, 190, 71, 30);
    m_pteAsrContent = placed(new QPlainTextEdit(tab2), "pteAsrContent", 30, 220, 731, 291);
    m_tabWidget->addTab(tab2, QString());
    m_tabWidget->setCurrentIndex(0);

    m_cbProxyList = placed(new QComboBox(this), "cbProxyList", 30, 580, 531, 31);
    m_pbChooseProxy = placed(new QPushButton(this), "pbChooseProxy", 580, 580, 161, 31);
}

QString TesterProxyDialog::text(const QString &key) const
{
    const auto found = kTexts.constFind(key);
    if (found == kTexts.constEnd())
        return key;
    return m_english ? found->second : found->first;
}

QString TesterProxyDialog::proxyDisplayName(const QString &proxy)
{
    static const QRegularExpression port(QStringLiteral(":\\d+$"));
    QString name = proxy;
    return name.remove(port);
}

void TesterProxyDialog::applyTexts()
{
    setWindowTitle(text(QStringLiteral("window_title")));
    m_tabWidget->setTabText(0, text(QStringLiteral("tab_auto")));
    m_tabWidget->setTabText(1, text(QStringLiteral("tab_manual")));
    m_pbStartTest->setText(text(QStringLiteral("start_test")));
    m_label6->setText(text(QStringLiteral("test_result")));
    m_tbwResult->setHorizontalHeaderLabels(
        {text(QStringLiteral("proxy_server_col")), text(QStringLiteral("connection_time"))});
    m_label->setText(text(QStringLiteral("audio_file")));
    m_pushButton->setText(text(QStringLiteral("choose_file")));
    m_label2->setText(text(QStringLiteral("engine_type")));
    m_label3->setText(text(QStringLiteral("engine_lang")));
    m_label4->setText(text(QStringLiteral("proxy_server")));
    m_pbStartManualTest->setText(text(QStringLiteral("start_manual_test")));
    m_label5->setText(text(QStringLiteral("asr_content")));
    m_pbChooseProxy->setText(text(QStringLiteral("switch_proxy")));
}

void TesterProxyDialog::initTestInputs()
{
    m_lePCMFile->setText(QCoreApplication::applicationDirPath() + QStringLiteral("/testdata/zh.pcm"));
    for (const EngineEntry &engine : TestConfig::instance()->engines())
        m_cbAsrEngineType->addItem(engine.desc, engine.appId);
    for (const QString &proxy : TestConfig::instance()->proxyList())
        m_cbProxy->addItem(proxy.isEmpty() ? text(QStringLiteral("direct")) : proxyDisplayName(proxy), proxy);
}

// Automatic test

void TesterProxyDialog::on_pbStartTest_clicked()
{
    m_tbwResult->clearContents();
    m_tbwResult->setRowCount(0);
    // A new run replaces the running one, its engine and its pending pause.
    if (m_tester) {
        m_tester->abandon();
        m_tester->disconnect(this);
        m_tester->setObjectName(QString());
        m_tester->deleteLater();
    }
    m_tester = new ProxySpeedTester(this, false);
    m_tester->setObjectName(QStringLiteral("tester"));
    connect(m_tester, &ProxySpeedTester::attemptStarted, this, &TesterProxyDialog::startAutoTestStep);
    connect(m_tester, &ProxySpeedTester::attemptConnected, this, &TesterProxyDialog::onAsrServerConnected);
    connect(m_tester, &ProxySpeedTester::attemptFailed, this, &TesterProxyDialog::onAsrServerConnectError);
    connect(m_tester, &ProxySpeedTester::attemptEnded, this, &TesterProxyDialog::onAsrServerDisconnected);
    connect(m_tester, &ProxySpeedTester::testFinished, this, &TesterProxyDialog::advanceAutoTest);
    m_tester->startTest();
}

void TesterProxyDialog::startAutoTestStep(int position, const QString &entry)
{
    m_progressBar->setValue(position + 1);
    if (!entry.isEmpty())
        m_debugStream->write(text(QStringLiteral("proxy_server")) + QStringLiteral(": ") +
                             proxyDisplayName(entry) + QLatin1Char(' ') + text(QStringLiteral("start_test")) +
                             QStringLiteral(" ...\n"));
    else
        m_debugStream->write(text(QStringLiteral("start_test")) + QStringLiteral(" ...\n"));
}

void TesterProxyDialog::onAsrServerConnected(const QString &entry, qint64 elapsedMs)
{
    QLOG_DEBUG() << "TesterProxyDialog::onAsrServerConnected";
    const QString who =
        entry.isEmpty() ? text(QStringLiteral("direct_connection"))
                        : text(QStringLiteral("proxy_server")) + QLatin1Char(':') + proxyDisplayName(entry);
    m_debugStream->write(who + text(QStringLiteral("start_test")) + text(QStringLiteral("connection_time")) +
                         QStringLiteral(": ") + QString::number(elapsedMs) + QStringLiteral(" ms \n"));
}

void TesterProxyDialog::onAsrServerConnectError(const QString &entry)
{
    const QString who =
        entry.isEmpty() ? text(QStringLiteral("direct_connection"))
                        : text(QStringLiteral("proxy_server")) + QLatin1Char(':') + proxyDisplayName(entry);
    m_debugStream->write(who + text(QStringLiteral("fail_connect_engine")) + QLatin1Char('\n'));
}

void TesterProxyDialog::onAsrServerDisconnected(int)
{
    QLOG_DEBUG() << "TesterProxyDialog::onAsrServerDisconnected";
    m_debugStream->write(text(QStringLiteral("disconnect_engine")) + QLatin1Char('\n'));
}

void TesterProxyDialog::advanceAutoTest(QMap<QString, qint64> &results)
{
    m_debugStream->write(text(QStringLiteral("auto_test_end")) + QLatin1Char('\n'));
    m_tbwResult->setColumnCount(2);
    m_tbwResult->setHorizontalHeaderLabels(
        {text(QStringLiteral("proxy_server_col")), text(QStringLiteral("connection_time"))});
    m_tbwResult->setColumnWidth(0, 200);
    m_tbwResult->setColumnWidth(1, 200);
    for (auto it = results.constBegin(); it != results.constEnd(); ++it) {
        const int row = m_tbwResult->rowCount();
        m_tbwResult->insertRow(row);
        m_tbwResult->setItem(row, 0,
                             new QTableWidgetItem(it.key().isEmpty()
                                                      ? text(QStringLiteral("direct_connection"))
                                                      : proxyDisplayName(it.key())));
        m_tbwResult->setItem(
            row, 1,
            new QTableWidgetItem(it.value() == -1 ? QStringLiteral("NaN") : QString::number(it.value())));
    }
}

void TesterProxyDialog::on_pbChooseProxy_clicked()
{
    emit switchProxy(m_cbProxyList->currentData().toString());
    showBox(text(QStringLiteral("switch_proxy")), text(QStringLiteral("proxy_switch_success")));
}

// Manual test

void TesterProxyDialog::on_cbAsrEngineType_currentIndexChanged(int index)
{
    m_cbAsrLang->clear();
    const QString appId = m_cbAsrEngineType->itemData(index).toString();
    for (const LanguageEntry &language : TestConfig::instance()->languages()) {
        if (language.appId == appId)
            m_cbAsrLang->addItem(language.desc, language.param);
    }
}

void TesterProxyDialog::on_pushButton_clicked()
{
    const QString path =
        QFileDialog::getOpenFileName(nullptr, QStringLiteral("Select PCM File"),
                                     QCoreApplication::applicationDirPath() + QStringLiteral("/testdata/"),
                                     QStringLiteral("PCM Files (*.pcm)"));
    if (!path.isEmpty())
        m_lePCMFile->setText(path);
}

void TesterProxyDialog::on_pbStartManualTest_clicked()
{
    // The feeding of an earlier run ends first, so that it never reads into the new engine.
    endManualFeed();
    m_pteAsrContent->clear();
    const QString path = m_lePCMFile->text();
    if (!QFileInfo::exists(path)) {
        showBox(text(QStringLiteral("fail_open_file")),
                text(QStringLiteral("file_not_found")) + QStringLiteral(": ") + path);
        return;
    }
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) {
        showBox(text(QStringLiteral("fail_open_file")),
                text(QStringLiteral("fail_open_file")) + QStringLiteral(": ") + path);
        return;
    }
    QLOG_DEBUG() << "File size : " << file->size();

    const EngineEntry entry =
        TestConfig::instance()->engineByAppId(m_cbAsrEngineType->currentData().toString());
    releaseManualEngine();
    m_manualEngine =
        AsrEngineHelper::createTestEngine(entry.type, entry.url, entry.appId, entry.appKey, entry.appSecret);
    if (!m_manualEngine) {
        showBox(text(QStringLiteral("fail_create_engine")), text(QStringLiteral("fail_create_engine")),
                QSize(400, 200));
        return;
    }
    const QString language = m_cbAsrLang->currentData().toString();
    QLOG_DEBUG().noquote() << "asrLang:" << language;
    m_manualEngine->setLanguageParam(language);
    const QString proxy = m_cbProxy->currentData().toString();
    if (!proxy.isEmpty())
        m_manualEngine->setProxy(proxy);
    connect(m_manualEngine, &IAsrEngine::connected, this, [] { QLOG_DEBUG() << "connected."; });
    connect(m_manualEngine, &IAsrEngine::error, this, &TesterProxyDialog::onManualError);
    connect(m_manualEngine, &IAsrEngine::disconnected, this, [] { QLOG_DEBUG() << "disconnected."; });
    connect(m_manualEngine, &IAsrEngine::handleResult, this, &TesterProxyDialog::onManualResult);
    m_manualErrorShown = false;
    // The AIUI engine opens in init; start clears the session first.
    m_manualEngine->start();
    m_manualEngine->init();
    // Audio written before the connection is open waits in the engine.
    m_file = file.release();
    m_feedTimer.start();
}

void TesterProxyDialog::feedManual()
{
    if (!m_file) {
        m_feedTimer.stop();
        return;
    }
    if (m_file->atEnd()) {
        QLOG_DEBUG() << "file read end.";
        m_file->close();
        delete m_file;
        m_file = nullptr;
        if (m_manualEngine)
            m_stopTimer.start();
        m_feedTimer.stop();
        return;
    }
    const QByteArray block = m_file->read(feedBlockBytes);
    if (m_manualEngine)
        m_manualEngine->writeAudio(block);
}

void TesterProxyDialog::stopManualEngine()
{
    QLOG_DEBUG() << "stop engine";
    if (m_manualEngine)
        m_manualEngine->stop();
}

void TesterProxyDialog::onManualError(const QString &from, const QString &msg)
{
    Q_UNUSED(msg)
    // One box per run: the feeding stops with the first error; later ones are only logged.
    if (m_manualErrorShown) {
        QLOG_WARN() << "Manual test engine error again:" << from;
        return;
    }
    m_manualErrorShown = true;
    QLOG_WARN() << "Manual test engine error:" << from;
    endManualFeed();
    showBox(text(QStringLiteral("fail_connect_engine")), text(QStringLiteral("fail_connect_engine")));
}

void TesterProxyDialog::onManualResult(const AsrResult &result)
{
    if (result.isCorrectFinish)
        m_pteAsrContent->insertPlainText(result.finishText);
}

void TesterProxyDialog::endManualFeed()
{
    m_feedTimer.stop();
    m_stopTimer.stop();
    if (m_file) {
        m_file->close();
        delete m_file;
        m_file = nullptr;
    }
}

void TesterProxyDialog::releaseManualEngine()
{
    if (!m_manualEngine)
        return;
    m_manualEngine->disconnect(this);
    m_manualEngine->deleteLater();
    m_manualEngine = nullptr;
}

void TesterProxyDialog::showBox(const QString &title, const QString &text, QSize minimum)
{
    auto *box = new QMessageBox(QMessageBox::Critical, title, text, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    if (minimum.isValid())
        box->setMinimumSize(minimum);
    box->show();
}
