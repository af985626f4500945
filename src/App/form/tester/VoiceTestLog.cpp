#include "form/tester/VoiceTestDialog.h"

#include "QsLog.h"
#include "config/Configurations.h"
#include "qui/Toast.h"
#include "util/AppHelper.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSysInfo>
#include <QTimer>

namespace {

const QByteArray kBom("\xEF\xBB\xBF");

QString entryTime()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QString t(const char *key)
{
    return VoiceTestDialog::uiText(QLatin1String(key));
}

} // namespace

bool VoiceTestDialog::appendLog(const QString &text)
{
    QFile file(m_logFilePath);
    if (!file.open(QIODevice::Append | QIODevice::Text))
        return false;
    file.write(text.toUtf8());
    return true;
}

void VoiceTestDialog::initVoiceTestLog()
{
    const QString folder = AppHelper::GetAppDataPath() + QStringLiteral("/log/voice_test");
    if (!QDir(folder).exists()) {
        QDir().mkpath(folder);
        QLOG_DEBUG() << "创建语音测试日志目录: " + folder;
    }
    const QString date = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    m_logFilePath = QStringLiteral("%1/voice_test_%2.log").arg(folder, date);
    QLOG_DEBUG() << QStringLiteral("语音测试日志文件: %1").arg(m_logFilePath);
    if (QFile::exists(m_logFilePath))
        return;
    QFile file(m_logFilePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return;
    const QString header =
        t("log_header").arg(date) + QLatin1Char('\n') +
        t("device_info_log").arg(QSysInfo::prettyProductName(), QSysInfo::kernelVersion()) +
        QLatin1Char('\n') + t("log_header_separator") + QStringLiteral("\n\n");
    file.write(kBom + header.toUtf8());
}

void VoiceTestDialog::repairLogEncoding(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        QLOG_ERROR() << "无法读取日志文件: " + path;
        return;
    }
    const QByteArray content = file.readAll();
    file.close();
    if (content.size() >= 3 && content.startsWith(kBom))
        return;
    QLOG_DEBUG() << "检测到日志文件可能存在编码问题，尝试修复...";
    // The bytes stay as they are (invalid UTF-8 included); only the mark goes in front.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(kBom + content) != content.size() + 3 || !out.commit()) {
        QLOG_ERROR() << "无法打开日志文件进行编码修复: " + path;
        return;
    }
    QLOG_DEBUG() << "日志文件编码已修复";
    Toast::showTip(0, t("encoding_fixed"), 2000);
}

QString VoiceTestDialog::maskProxies(const QString &message)
{
    const AppConfig &config = Configurations::get()->appConfig;
    QStringList entries = config.proxyList.split(QLatin1Char(';'));
    entries << config.proxyServer;
    const QString custom = config.customProxyServer.trimmed();
    if (!custom.isEmpty()) {
        entries << custom;
        // "host:port:user:password": the address and the credentials on their own as well.
        const QStringList fields = custom.split(QLatin1Char(':'));
        if (fields.size() >= 2)
            entries << fields.mid(0, 2).join(QLatin1Char(':'));
        for (int i = 2; i < fields.size(); ++i)
            if (fields.at(i).trimmed().size() >= 3)
                entries << fields.at(i);
    }
    // Longest first, so that an address is not cut before its longer form is replaced.
    std::sort(entries.begin(), entries.end(),
              [](const QString &a, const QString &b) { return a.trimmed().size() > b.trimmed().size(); });
    QString masked = message;
    for (const QString &entry : qAsConst(entries)) {
        const QString trimmed = entry.trimmed();
        if (!trimmed.isEmpty())
            masked.replace(trimmed, QStringLiteral(" ProxyServer "));
    }
    static const QRegularExpression userInfo(QStringLiteral("[^\\s/@:]+:[^\\s/@]*@"));
    static const QRegularExpression query(QStringLiteral("\\?[^\\s]*"));
    masked.replace(userInfo, QStringLiteral("***@"));
    masked.replace(query, QStringLiteral("?***"));
    return masked;
}

void VoiceTestDialog::setAsrEngine(IAsrEngine *engine)
{
    QLOG_DEBUG() << "setAsrEngine";
    m_metricsStart = now();
    m_firstTextReceived = false;
    m_engineConnectTimeMs = 0;
    m_firstTextTimeMs = 0;
    m_recognitionCount = 0;
    m_asrEngine = engine;
    if (engine) {
        QLOG_DEBUG() << "设置ASR引擎";
        connect(engine, &IAsrEngine::stateCheckCompleted, this, &VoiceTestDialog::onEngineStateCheckCompleted,
                Qt::UniqueConnection);
        engine->enableStateCheck(true, 1000);
        QLOG_DEBUG() << "已设置ASR引擎并启用状态检查";
    } else {
        m_engineConnected = false;
        m_engineStatusText = t("asr_stopped");
        updateEngineStatusLabel();
    }
}

void VoiceTestDialog::stopAsr()
{
    ++m_stopCount;
    QLOG_DEBUG() << "stopAsr() - 显示ASR停止状态";
    m_engineConnected = false;
    m_engineStatusText = t("asr_stopped");
    updateEngineStatusLabel();
    if (!m_recognizedText.isEmpty())
        m_recognizedText += QLatin1Char('\n');
    m_recognizedText +=
        QDateTime::currentDateTime().toString(QStringLiteral("[HH:mm:ss.zzz] ")) + t("asr_engine_stopped");
    postRender();
    if (m_asrEngine) {
        m_asrEngine->enableStateCheck(false, 5000);
        m_asrEngine = nullptr;
    }
    m_engineStatusLabel->setStyleSheet(QStringLiteral("QLabel { color: black; }"));
}

void VoiceTestDialog::onEngineStateCheckCompleted(IAsrEngine::AsrEngineState state, bool isConnected,
                                                  QString message)
{
    const QString masked = maskProxies(message);
    logEngineStatus(state, isConnected, masked);
    if (!m_engineConnected && isConnected && metricsRunning() && m_engineConnectTimeMs == 0) {
        m_engineConnectTimeMs = metricsElapsed();
        QLOG_DEBUG() << QStringLiteral("引擎连接耗时: %1 ms").arg(m_engineConnectTimeMs);
        appendLog(QStringLiteral("\n[%1] %2\n")
                      .arg(entryTime(), t("engine_connect_success_log").arg(m_engineConnectTimeMs)));
    }
    m_engineConnected = isConnected;
    m_engineStatusText = masked;
    updateEngineStatusLabel();
    QLOG_DEBUG() << "引擎状态更新: " + masked;
}

void VoiceTestDialog::logEngineStatus(IAsrEngine::AsrEngineState state, bool isConnected,
                                      const QString &message)
{
    QString stateText;
    switch (state) {
    case IAsrEngine::Connected:
        stateText = t("engine_connected");
        break;
    case IAsrEngine::Disconnected:
        stateText = t("engine_disconnected");
        break;
    case IAsrEngine::Error:
        stateText = t("engine_error");
        break;
    default:
        stateText = t("unknown_state");
        break;
    }
    QString level;
    if (state == IAsrEngine::Error) {
        level = QStringLiteral("ERROR");
    } else if (m_engineConnected && !isConnected) {
        level = QStringLiteral("WARN");
    } else if (!m_engineConnected && isConnected) {
        level = QStringLiteral("INFO");
    } else {
        const QStringList words{t("engine_error"), QStringLiteral("error"), QStringLiteral("失败"),
                                QStringLiteral("异常")};
        for (const QString &word : words)
            if (message.contains(word, Qt::CaseInsensitive))
                level = QStringLiteral("ERROR");
        if (level.isEmpty())
            return;
    }
    const QString entry =
        QStringLiteral("[%1] [%2] %3 - %4: %5, %6: %7, %8: %9")
            .arg(entryTime(), level, t("engine_status"), t("engine_status"), stateText, t("engine_connected"),
                 isConnected ? t("engine_connected") : t("engine_disconnected"), t("content"), message);
    if (!appendLog(entry + QLatin1Char('\n'))) {
        QLOG_ERROR() << "无法写入引擎状态日志文件: " + m_logFilePath;
        return;
    }
    QLOG_DEBUG() << "已记录引擎状态日志: " + entry;
}

void VoiceTestDialog::onAsrResult(AsrResult result)
{
    const bool isFinal = result.isCorrectFinish;
    const QString text = isFinal ? result.finishText : result.text;
    if (!isFinal) {
        const qint64 clock = now();
        const bool throttled = shared().interimThrottle >= 0 &&
                               clock - shared().interimThrottle < InterimThrottleMs &&
                               !shared().lastInterimText.isEmpty() && !text.isEmpty() &&
                               text.size() - shared().lastInterimText.size() < 3;
        if (throttled) {
            m_results << text;
            logRecognitionResult(text, metricsElapsed(), false);
            return;
        }
        shared().lastInterimText = text;
        shared().interimThrottle = clock;
    }
    if (text.isEmpty())
        return;
    m_results << text;
    // One reading serves the log entry, the display suffix and the metrics of this result.
    const qint64 reading = metricsElapsed();
    const qint64 elapsed = reading;
    if (!m_firstTextReceived && metricsRunning()) {
        m_firstTextReceived = true;
        m_firstTextTimeMs = elapsed;
        QLOG_DEBUG() << "首次识别文本耗时: " << m_firstTextTimeMs << "ms";
    }
    logRecognitionResult(text, elapsed, isFinal);

    if (!m_recognizedText.isEmpty())
        m_recognizedText += QLatin1Char('\n');
    const QString prefix = QDateTime::currentDateTime().toString(QStringLiteral("[HH:mm:ss.zzz] "));
    if (!isFinal || !metricsRunning()) {
        m_recognizedText += prefix + text;
    } else if (!m_firstFinalReceived) {
        const qint64 clock = reading;
        m_firstFinalReceived = true;
        m_firstFinalTimeMs = clock;
        m_maxFinalIntervalMs = clock;
        QLOG_DEBUG() << "获得首次确定结果耗时: " << clock << "ms";
        m_recognizedText += prefix + text + QStringLiteral(" [首次确定结果: %1 ms]").arg(clock);
        m_lastFinalTimeMs = clock;
    } else {
        const qint64 clock = reading;
        const qint64 interval = clock - m_lastFinalTimeMs;
        if (interval > m_maxFinalIntervalMs) {
            m_maxFinalIntervalMs = interval;
            QLOG_DEBUG() << "更新最长确定结果耗时: " << interval << "ms";
        }
        QLOG_DEBUG() << "距上次确定结果耗时: " << interval << "ms";
        m_recognizedText += prefix + text + QStringLiteral(" [确定结果: +%1 ms]").arg(interval);
        m_lastFinalTimeMs = clock;
    }
    postRender();
    if (QFile *dump = AppHelper::rawDataFile(1)) {
        m_pcmFilePath = dump->fileName();
        m_playButton->setEnabled(true);
    }
}

void VoiceTestDialog::logRecognitionResult(const QString &text, qint64 elapsedMs, bool isFinal)
{
    ++m_recognitionCount;
    // The entry of the window's first final result (whose time becomes the first final time).
    const bool firstFinalEntry = isFinal && !m_firstFinalReceived && metricsRunning();
    QString tag;
    if (isFinal) {
        if (!m_firstFinalReceived || m_recognitionCount == 1)
            tag = t("first_finish_result_log").arg(elapsedMs);
        else
            tag = t("finish_result_log").arg(elapsedMs - m_lastFinalTimeMs);
    }
    const QString entry =
        t("log_entry_format").arg(entryTime()).arg(m_recognitionCount).arg(elapsedMs).arg(tag, text);
    QString out = entry + QLatin1Char('\n');
    if (m_recognitionCount == 1)
        out += t("performance_separator") + QLatin1Char('\n') +
               t("engine_connection_time_log").arg(m_engineConnectTimeMs) + QLatin1Char('\n') +
               t("first_text_time_log").arg(m_firstTextTimeMs) + QLatin1Char('\n') + t("separator_line") +
               QLatin1Char('\n');
    if (firstFinalEntry)
        out += t("first_finish_time_log").arg(elapsedMs) + QLatin1Char('\n') + t("separator_line") +
               QLatin1Char('\n');
    if (!appendLog(out)) {
        QLOG_ERROR() << "无法写入识别日志文件: " + m_logFilePath;
        return;
    }
    // The dictated text stays out of the application log.
    QLOG_DEBUG() << "已记录识别日志: "
                 << QStringLiteral("#%1, %2 characters").arg(m_recognitionCount).arg(text.size());
}

void VoiceTestDialog::updateEngineStatusLabel()
{
    const qint64 clock = now();
    if (shared().labelRefresh >= 0 && clock - shared().labelRefresh <= LabelRefreshMs) {
        // Within 100 ms of the last refresh: the latest state is applied when the 100 ms end.
        if (!m_labelTimer->isActive())
            m_labelTimer->start(int(LabelRefreshMs - (clock - shared().labelRefresh)) + 1);
        return;
    }
    applyEngineStatusLabel();
}

void VoiceTestDialog::applyEngineStatusLabel()
{
    m_labelTimer->stop();
    QString text = t("engine_status_label").arg(m_engineStatusText);
    if (m_engineConnectTimeMs > 0)
        text += QStringLiteral(" | ") + t("connection_time_label").arg(m_engineConnectTimeMs);
    if (m_firstTextTimeMs > 0)
        text += QStringLiteral(" | ") + t("first_text_label").arg(m_firstTextTimeMs);
    if (m_firstFinalTimeMs > 0)
        text += QStringLiteral(" | ") + t("max_finish_label").arg(m_maxFinalIntervalMs);
    const bool blocked = m_engineStatusLabel->blockSignals(true);
    shared().labelRefresh = now();
    m_engineStatusLabel->setText(text);
    if (m_asrEngine || m_engineConnected || m_engineStatusText != t("asr_stopped"))
        m_engineStatusLabel->setStyleSheet(m_engineConnected ? QStringLiteral("QLabel { color: green; }")
                                                             : QStringLiteral("QLabel { color: red; }"));
    else
        m_engineStatusLabel->setStyleSheet(QStringLiteral("QLabel { color: black; }"));
    m_engineStatusLabel->blockSignals(blocked);
}
