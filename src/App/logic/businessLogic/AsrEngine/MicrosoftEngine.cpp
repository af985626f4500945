#include "logic/businessLogic/AsrEngine/MicrosoftEngine.h"

#include "LangHelper.h"
#include "MicrosoftAsrHelperInteface.h"
#include "QsLog.h"
#include "config/BaseSetting.h"
#include "device/DeviceContext.h"
#include "qui/Toast.h"
#include "systems/WindowsVersion.h"
#include "util/PluginLoader.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>

#include <utility>

namespace {
// The engine the plug-in's texts go to (GUI thread only).
QPointer<MicrosoftEngine> receivingEngine;
} // namespace

AsrResult MicrosoftEngine::parseResult(const QString &message)
{
    const QJsonObject object = QJsonDocument::fromJson(message.toUtf8()).object();
    const QString text = object.value(QLatin1String("recognizeText")).toString();
    const int type = object.value(QLatin1String("type")).toInt(0);
    AsrResult result;
    if (type == 0) {
        result.text = text;
    } else if (type == 1) {
        result.text = text;
        result.finishText = text;
        result.isCorrectFinish = true;
    }
    return result;
}

MicrosoftEngine::MicrosoftEngine(const QString &appKey, const QString &appSecret, QObject *parent)
    : IAsrEngine(QString(), QString(), QString(), QString(), Engines::MICROSOFT_ASR, parent)
{
    m_appKey = appKey;
    m_appSecret = appSecret;
    if (!WindowsVersion::isBelowWindows10())
        m_helper = availablePlugin(&microsoftAsrHelperLoader, "Orvane");
    // At the run's bound the next engine may take the plug-in, which ends this recognition.
    setRunAbandon([] { return QStringLiteral("the plug-in's last results"); });
}

MicrosoftEngine::~MicrosoftEngine()
{
    QLOG_DEBUG() << "MicrosoftEngine::~MicrosoftEngine";
    disconnectHelper();
}

void MicrosoftEngine::connectHelper()
{
    if (!m_helper || m_receiving)
        return;
    connect(m_helper, &MicrosoftAsrHelperInteface::textMessageReceived, this,
            &MicrosoftEngine::OnTextMessageReceivedSlot);
    connect(m_helper, &MicrosoftAsrHelperInteface::recognitionEnded, this, &MicrosoftEngine::onRecognitionEnded);
    m_receiving = true;
}

void MicrosoftEngine::disconnectHelper()
{
    if (receivingEngine == this)
        receivingEngine = nullptr;
    if (!m_helper || !m_receiving)
        return;
    disconnect(m_helper, &MicrosoftAsrHelperInteface::textMessageReceived, this,
               &MicrosoftEngine::OnTextMessageReceivedSlot);
    disconnect(m_helper, &MicrosoftAsrHelperInteface::recognitionEnded, this,
               &MicrosoftEngine::onRecognitionEnded);
    m_receiving = false;
}

void MicrosoftEngine::init()
{
    if (WindowsVersion::isBelowWindows10()) {
        Toast::showTip(1,
                       LangHelper::getUIString(QStringLiteral("i18n_win_asr_nowork_win7"),
                                               QStringLiteral("微软识别模块不支持Win7!")),
                       2000);
        return;
    }
    if (!m_helper) {
        QLOG_INFO() << "Microsoft speech not available: plug-in Orvane did not load";
        return;
    }
    {
        QMutexLocker lock(&m_waitMutex);
        m_waiting = true;
    }
    MicrosoftEngine *previous = receivingEngine.data();
    if (previous && previous != this && previous->hasRunWork()) {
        QLOG_DEBUG() << "MicrosoftEngine: the plug-in is taken over once the previous run has ended";
        connect(previous, &IAsrEngine::runEnded, this, &MicrosoftEngine::takeHelper, Qt::QueuedConnection);
        connect(previous, &QObject::destroyed, this, &MicrosoftEngine::takeHelper, Qt::QueuedConnection);
        return;
    }
    takeHelper();
}

void MicrosoftEngine::takeHelper()
{
    QMutexLocker lock(&m_waitMutex);
    if (!m_waiting)
        return;
    // The engine before this one keeps nothing of the plug-in's texts from here on.
    if (receivingEngine && receivingEngine != this)
        receivingEngine->disconnectHelper();
    connectHelper();
    receivingEngine = this;
    const BaseSetting *setting = context() ? context()->setting : nullptr;
    m_helper->configure(m_appKey, m_appSecret, setting ? setting->asrLanguage() : QString());
    QLOG_DEBUG() << "正在连接微软语音识别服务...";
    m_helper->startRecognition();
    // In order behind the start (the plug-in queues each call).
    for (const QByteArray &pcm : std::exchange(m_waitingAudio, {}))
        m_helper->writeAudio(pcm);
    if (std::exchange(m_stopWaiting, false))
        m_helper->stopRecognition();
    m_waiting = false;
}

void MicrosoftEngine::onRecognitionEnded()
{
    if (hasRunWork())
        reportRunEnded();
}

void MicrosoftEngine::start()
{
    QLOG_DEBUG() << "MicrosoftEngine::start";
    clean();
}

void MicrosoftEngine::stop()
{
    QLOG_DEBUG() << "MicrosoftEngine::stop:";
    if (!m_helper || WindowsVersion::isBelowWindows10()) {
        // Nothing of the run can be under way.
        setRunWork(true);
        reportRunEnded();
        return;
    }
    // Ends with the plug-in's recognition, or at the run's bound.
    beginRunEnd();
    QMutexLocker lock(&m_waitMutex);
    if (m_waiting)
        m_stopWaiting = true;
    else
        m_helper->stopRecognition();
}

void MicrosoftEngine::clean()
{
    QLOG_DEBUG() << "MicrosoftEngine::clean";
    QMutexLocker lock(&m_contentMutex);
    m_content.clear();
}

void MicrosoftEngine::writeAudio(const QByteArray &pcm)
{
    if (!m_helper || WindowsVersion::isBelowWindows10())
        return;
    QMutexLocker lock(&m_waitMutex);
    if (m_waiting)
        m_waitingAudio.append(QByteArray(pcm.constData(), pcm.size()));
    else
        m_helper->writeAudio(pcm);
}

QString MicrosoftEngine::getContent()
{
    QLOG_DEBUG() << "MicrosoftEngine::getContent";
    QMutexLocker lock(&m_contentMutex);
    return m_content;
}

QString MicrosoftEngine::displayName()
{
    return QStringLiteral("Microsoft Speech-to-Text Engine");
}

void MicrosoftEngine::getEngineState(AsrEngineState &state, bool &isConnected, QString &message)
{
    state = Error;
    isConnected = false;
    if (WindowsVersion::isBelowWindows10()) {
        message = QStringLiteral("微软识别模块不支持Win7，需要Windows 10或更高版本");
    } else if (!m_helper) {
        message = QStringLiteral("微软ASR助手实例创建失败");
    } else if (!m_appKey.isEmpty() && !m_appSecret.isEmpty()) {
        state = Connected;
        isConnected = true;
        message = QStringLiteral("MicrosoftAsr Service Ready");
    } else {
        message = QStringLiteral("微软语音识别密钥未配置");
    }
}

void MicrosoftEngine::OnTextMessageReceivedSlot(QString msg)
{
    OnTextMessageReceived(msg);
}

void MicrosoftEngine::OnTextMessageReceived(QString msg)
{
    const AsrResult result = parseResult(msg);
    if (result.isCorrectFinish) {
        QMutexLocker lock(&m_contentMutex);
        m_content += result.finishText;
    }
    if (IAsrCallback *receiver = callback())
        receiver->onAsrResult(this, result);
    emit handleResult(result);
}
