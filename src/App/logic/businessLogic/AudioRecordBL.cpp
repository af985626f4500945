#include "logic/businessLogic/AudioRecordBL.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "config/BaseSetting.h"
#include "config/Configurations.h"
#include "config/PointerSetting.h"
#include "device/DeviceContext.h"
#include "device/DeviceTexts.h"
#include "device/IDeviceLogic.h"
#include "logic/businessLogic/AsrEngine/AsrEngineHelper.h"
#include "logic/businessLogic/login/LoginBL.h"
#include "logic/businessLogic/workflow/device/IAudioDevice.h"
#include "logic/client/ServerRecordPost.h"
#include "logic/client/UserClient.h"
#include "logic/common/OssCloudHelper.h"
#include "logic/common/PendingSaves.h"
#include "orm/data/AudioRecordVO.h"
#include "orm/data/UserVO.h"
#include "orm/http/HttpInterceptor.h"
#include "qui/Toast.h"
#include "util/AppHelper.h"
#include "util/LogStat.h"
#include "util/MediaHelper.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QPointer>
#include <QThread>

#include <exception>

namespace {

QString ui(const char *key, const char *fallback)
{
    return LangHelper::getUIString(QLatin1String(key), QString::fromUtf8(fallback));
}

AudioRecordBL::RecogniserMaker &recogniserMaker()
{
    static AudioRecordBL::RecogniserMaker maker;
    return maker;
}

} // namespace

AudioRecordBL::AudioRecordBL(QObject *parent) : QObject(parent)
{
    // recording is delivered queued from the audio thread.
    qRegisterMetaType<AudioRecordVO *>("AudioRecordVO*");
}

AudioRecordBL::~AudioRecordBL()
{
    delete currentRecord;
    delete m_recogniser;
}

void AudioRecordBL::setRecogniserMaker(RecogniserMaker maker)
{
    recogniserMaker() = std::move(maker);
}

QString AudioRecordBL::kindWord() const
{
    return m_subtitle ? ui("zm", "字幕") : ui("ly", "录音");
}

void AudioRecordBL::connectSources()
{
    if (m_sourcesConnected)
        return;
    IAudioDevice *device = context() ? context()->audioDevice : nullptr;
    if (!device)
        return;
    if (!m_recogniser) {
        try {
            const RecogniserMaker &maker = recogniserMaker();
            m_recogniser = maker ? maker(context()) : AsrEngineHelper::createForDevice(context());
        } catch (const std::exception &e) {
            QLOG_ERROR() << "Recording recogniser not made:" << e.what();
            m_recogniser = nullptr;
        }
        if (m_recogniser) {
            m_recogniser->setContext(context());
            m_recogniser->init();
        } else {
            Toast::showTip(1, TUI::tr("识别模块创建失败，请检查语言是否设置正确!"), 2000);
        }
    }
    device->open();
    connect(device, &IAudioDevice::handleData, this, &AudioRecordBL::audioSource_handleData);
    if (m_recogniser)
        connect(m_recogniser, &IAsrEngine::handleResult, this, &AudioRecordBL::asrModule_result);
    m_sourcesConnected = true;
}

void AudioRecordBL::disconnectSources()
{
    IAudioDevice *device = context() ? context()->audioDevice : nullptr;
    if (device)
        disconnect(device, &IAudioDevice::handleData, this, &AudioRecordBL::audioSource_handleData);
    if (m_recogniser)
        disconnect(m_recogniser, &IAsrEngine::handleResult, this, &AudioRecordBL::asrModule_result);
    m_sourcesConnected = false;
}

void AudioRecordBL::start(QString runName, bool recognise, bool translate, bool subtitle)
{
    try {
        IAudioDevice *device = context() ? context()->audioDevice : nullptr;
        if (!device) {
            QLOG_WARN() << "设备上下文为空，或者上下文中audioDevice为空";
            Toast::showTip(2, ui("mysbhz", "没有设备或者设备没有准备好!"), 2000);
            return;
        }
        delete currentRecord;
        currentRecord = nullptr;
        m_recognise = recognise;
        m_translate = translate;
        if (m_recogniser) {
            m_recogniser->clean();
            if (recognise)
                m_recogniser->start();
        }
        m_committedTranslation.clear();
        m_currentTranslation.clear();

        auto *record = new AudioRecordVO;
        const QDateTime started = now();
        record->recordTime = started.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        if (UserVO *user = LoginBL::instance()->getUser())
            record->userid = user->id;
        m_subtitle = subtitle;
        record->recordTitle =
            QStringLiteral("%1 %2").arg(kindWord(), started.toString(QStringLiteral("yyyyMMddhhmmss")));
        currentRecord = record;
        {
            QMutexLocker lock(&m_recordTimeMutex);
            m_recordTime = record->recordTime;
        }
        m_runName = runName;
        device->startRecord(runName);
        emit startRecord(record);
    } catch (...) {
        QLOG_FATAL() << "录音或者字幕开始时出现异常!";
    }
}

void AudioRecordBL::recoverSessionCaches(const QString &cacheFolder, const QString &recordFolder,
                                         const QString &mac)
{
    const QDir caches(cacheFolder);
    for (const QString &name : caches.entryList({QStringLiteral("*.pcm")}, QDir::Files)) {
        const QString pcmPath = caches.filePath(name);
        const QFileInfo info(pcmPath);
        if (info.size() < 2) {
            QFile::remove(pcmPath);
            continue;
        }
        const QDateTime naming = info.lastModified();
        const QString month = recordFolder + QLatin1Char('/') + naming.toString(QStringLiteral("yyyy-MM"));
        AppHelper::makeDirIfMissing(month);
        const QString wanted =
            month + QLatin1Char('/') +
            QStringLiteral("%1 %2.wav").arg(mac, naming.toString(QStringLiteral("yyyyMMddhhmmss")));
        const QString scratch = AppHelper::scratchFileFor(wanted);
        WavHeader header;
        const QString wavPath = MediaHelper::pcmToWav(header, pcmPath, scratch)
                                    ? AppHelper::renameToNewFile(scratch, wanted)
                                    : QString();
        if (wavPath.isEmpty()) {
            QFile::remove(scratch);
            QLOG_WARN() << "The session cache" << name << "an earlier run left is kept: no WAV made";
            continue;
        }
        QLOG_INFO() << "Saved the session cache" << name << "an earlier run left:" << wavPath;
        QFile::remove(pcmPath);
    }
}

void AudioRecordBL::stopAndSave(SaveCallback done)
{
    try {
        const QString kind = kindWord();
        if (!currentRecord) {
            QLOG_WARN() << "记录无效： record为空, 可能的原因是: 1. 没有进start, 直接进的stop ";
            const QString message =
                QStringLiteral("%1%2%1").arg(kind, ui("zrjdkq", "在软件打开前已经开始, 请再次点击开始"));
            Toast::showTip(2, message, 2000);
            if (done)
                done(message);
            return;
        }
        // The save owns its record from here on: a new start makes a new one.
        const RecordPtr record(currentRecord);
        currentRecord = nullptr;
        IAudioDevice *device = context() ? context()->audioDevice : nullptr;
        if (device)
            device->stopRecord();
        if (m_recogniser)
            m_recogniser->stop();
        emit stopRecord(record.data());
        const QString pcmPath = device ? device->pcmFilePath() : QString();

        const QDateTime stopTime = now();
        QString recordFolder = Configurations::get()->snapshot().defaultRecordPath;
        // Settings not loaded yet: the folder the settings default to.
        if (recordFolder.isEmpty())
            recordFolder = AppHelper::GetAppDataPath() + QStringLiteral("/record");
        const QString month = QStringLiteral("/%1").arg(stopTime.toString(QStringLiteral("yyyy-MM")));
        AppHelper::makeDirIfMissing(recordFolder + month);
        const QString wanted = recordFolder + month + QLatin1Char('/') +
                               QStringLiteral("%1 %2.wav")
                                   .arg(AppHelper::getMacAddress().remove(QLatin1Char(':')),
                                        stopTime.toString(QStringLiteral("yyyyMMddhhmmss")));
        const QString scratch = AppHelper::scratchFileFor(wanted);
        WavHeader header;
        // An earlier save of the same second keeps its file: this one takes the next free name.
        QString wavPath;
        if (!pcmPath.isEmpty() && MediaHelper::pcmToWav(header, pcmPath, scratch))
            wavPath = AppHelper::renameToNewFile(scratch, wanted);
        // The session's cache is done with: the WAV holds it, or its failure is reported below.
        if (!pcmPath.isEmpty())
            QFile::remove(pcmPath);
        const QString fileName = QFileInfo(wavPath).fileName();
        if (wavPath.isEmpty()) {
            QLOG_WARN() << "生成wav文件失败, 可能的原因: 没有pcm文件, pcm文件为空等等";
            finishSave(record, 1, ui("scypwjsb", "生成音频文件失败"), done);
            return;
        }
        const quint32 seconds = header.byteRate ? header.dataChunkSize / header.byteRate : 0;
        if (seconds == 0) {
            QLOG_WARN() << "录音时长为0, 不再上传录音记录!";
            finishSave(record, 1, ui("lyscwl", "录音时长为0, 录音记录无效"), done);
            return;
        }
        // Without a login the WAV stays on disk; only the upload and the server record are left out.
        if (!LoginBL::instance()->isLoggedIn()) {
            QLOG_WARN() << "用户未登录或者登录状态不对, 记录不上传";
            const QString message = ui("yhwdl", "用户未登录或者登录状态不对!");
            Toast::showTip(2, message, 2000);
            if (done)
                done(message);
            return;
        }

        record->content = m_recogniser ? m_recogniser->getContent() : QString();
        record->translatedText = m_committedTranslation + m_currentTranslation;
        record->channalname = QStringLiteral("1");
        record->filename = fileName;
        record->filepath = month + QLatin1Char('/') + fileName;
        record->duration = QString::number(seconds);
        record->attr2 = QStringLiteral("9");
        if (context() && context()->logic)
            context()->logic->fillRecordProduct(0, record.data());
        emit SaveRecord_Doing(record.data(), ui("scypwjdyd", "上传音频文件到云端..."));

        // The save owns its record and runs on a thread of its own: the upload, then the server
        // record. The session's keeper and its device may go meanwhile; the quit waits for it.
        QPointer<AudioRecordBL> self(this);
        PendingSaves::start(QStringLiteral("session %1").arg(fileName), [self, record, wavPath, done] {
            const bool saved = sendSession(record, wavPath, [self, record] {
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [self, record] {
                        if (self)
                            emit self->SaveRecord_Doing(record.data(), ui("bclyjl", "保存录音记录数据..."));
                    },
                    Qt::QueuedConnection);
            });
            if (PendingSaves::cancelled())
                return;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, record, saved, done] {
                    if (self)
                        self->finishSave(record, saved ? 0 : 1,
                                         saved ? QString() : ui("lyjlbcsb", "录音记录保存失败"), done);
                },
                Qt::QueuedConnection);
        });
    } catch (...) {
        QLOG_FATAL() << "录音或字幕停止时出现异常!";
    }
}

bool AudioRecordBL::sendSession(const RecordPtr &record, const QString &wavPath,
                                const std::function<void()> &uploaded)
{
    const PendingSaves::SavePtr save = PendingSaves::current();
    record->attr1 = OssCloudHelper::uploadFile(wavPath);
    if (PendingSaves::cancelled()) {
        QLOG_WARN() << "The session's save was cancelled: its server record is not sent";
        return false;
    }
    QLOG_DEBUG() << "提交录音记录到数据库";
    if (uploaded)
        uploaded();
    auto *request = UserClient::instance()->saveRecord(record.data());
    if (!request)
        return false;
    // The answer reaches this thread's own loop; what it fills outlives a cancelled wait.
    struct Answer
    {
        bool received = false;
        bool saved = false;
    };
    auto answer = std::make_shared<Answer>();
    QEventLoop loop;
    QPointer<QEventLoop> waiting(&loop);
    request
        ->success([answer, waiting](const HttpRequest::Response &, const AudioRecordVO &) {
            answer->received = answer->saved = true;
            if (waiting)
                waiting->quit();
        })
        ->fail([answer, waiting](const HttpRequest::Response &response, int) {
            answer->received = true;
            QLOG_WARN() << QStringLiteral("录音记录上传服务器端失败") +
                               ServerRecordPost::refusalText(response);
            if (waiting)
                waiting->quit();
        });
    {
        PendingSaves::CancelHook hook(
            save, [&loop] { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); });
        // The request ends by itself at its time-out.
        if (!answer->received && !PendingSaves::cancelled())
            loop.exec();
    }
    if (!answer->received)
        QLOG_WARN() << "The session's server record was cancelled";
    return answer->saved;
}

void AudioRecordBL::finishSave(const RecordPtr &record, int code, const QString &message,
                               const SaveCallback &done)
{
    emit SaveRecord_Finish(record.data(), code, message);
    if (done)
        done(message);
}

void AudioRecordBL::audioSource_stateChanged(QString source, QString message, QVariant data)
{
    QLOG_DEBUG() << "声源状态变化: " << source << message << data;
}

void AudioRecordBL::audioSource_handleData(const char *data, qlonglong len)
{
    if (!data || len <= 0)
        return;
    m_receivedBytes += len;
    const int db = MediaHelper::pcmLevelDb(data, int(len));
    if (m_recognise && m_recogniser && db >= 6)
        m_recogniser->writeAudio(QByteArray(data, int(len)));
    QString recordTime;
    {
        QMutexLocker lock(&m_recordTimeMutex);
        recordTime = m_recordTime;
    }
    emit recording(currentRecord, db, recordTime);
}

void AudioRecordBL::asrModule_result(AsrResult result)
{
    try {
        if (!result.text.isEmpty())
            emit text(AppHelper::removeLeadingPunctuation(result.text));
        if (!m_translate)
            return;
        // What was said stays out of the log: lengths only.
        QLOG_DEBUG() << "[Translate] check # result.isCorrectFinish :" << result.isCorrectFinish
                     << ", finishText:" << result.finishText.size() << "characters";
        if (!result.isCorrectFinish || result.finishText.isEmpty())
            return;
        QLOG_DEBUG() << "[Translate] from:" << result.finishText.size()
                     << "characters, isFinish:" << result.isFinish;
        // Pointer settings name the subtitle languages; other devices translate as they type.
        QString from;
        QString to;
        const BaseSetting *setting = context() ? context()->setting : nullptr;
        if (setting) {
            // The pages rewrite the languages on a worker.
            QMutexLocker lock(&setting->lock());
            if (const auto *pointer = dynamic_cast<const PointerSetting *>(setting)) {
                from = pointer->subtitle_identifyLanguage;
                to = pointer->subtitle_transLanguage;
            } else {
                from = setting->translation_fromLanguage;
                to = setting->translation_toLanguage;
            }
        }
        const int finishKind = result.isFinish;
        QPointer<AudioRecordBL> self(this);
        auto callback = [self, finishKind](const QString &translation, int code, QString, QString) {
            if (!self || code != 0)
                return;
            QLOG_DEBUG() << "[Translate] to:" << translation.size() << "characters";
            if (finishKind == 0) {
                self->m_currentTranslation += translation;
            } else if (finishKind == 1) {
                self->m_currentTranslation += translation;
                self->m_committedTranslation += QLatin1Char(' ') + self->m_currentTranslation.trimmed();
            } else {
                self->m_currentTranslation = translation;
                self->m_committedTranslation += QLatin1Char(' ') + self->m_currentTranslation;
            }
            QLOG_DEBUG() << "[Translate] show:" << self->m_currentTranslation.size() << "characters";
            emit self->translatedText(AppHelper::removeLeadingPunctuation(self->m_currentTranslation));
            if (finishKind != 0)
                self->m_currentTranslation.clear();
        };
        if (m_translator)
            m_translator(result.finishText, from, to, callback);
        else
            TranslationClient::instance()->translate(result.finishText, from, to, callback);
    } catch (...) {
        QLOG_FATAL() << "语音识别的结果处理函数(asrModule_result)出现异常!";
    }
}
