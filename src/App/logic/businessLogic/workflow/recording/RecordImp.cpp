#include "logic/businessLogic/workflow/recording/RecordImp.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "config/BaseSetting.h"
#include "config/Configurations.h"
#include "config/PodMouseSetting.h"
#include "config/PointerSetting.h"
#include "device/DeviceContext.h"
#include "device/DeviceEnums.h"
#include "form/floating/TypingMicDialog.h"
#include "logic/businessLogic/AsrEngine/IAsrEngine.h"
#include "logic/businessLogic/workflow/WorkData.h"
#include "logic/client/MainClientV2.h"
#include "logic/client/QxDbClient.h"
#include "logic/client/ServerRecordQueue.h"
#include "logic/client/TranslationClient.h"
#include "logic/common/OssCloudHelper.h"
#include "orm/data/AudioRecordVO.h"
#include "orm/http/HttpInterceptor.h"
#include "orm/http/HttpRedaction.h"
#include "qui/Toast.h"
#include "util/AppHelper.h"
#include "util/LogStat.h"
#include "util/MediaHelper.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace {

QString ui(const char *key, const char *fallback)
{
    return LangHelper::getUIString(QLatin1String(key), QString::fromUtf8(fallback));
}

int settingMs(const char *key, int fallback)
{
    bool ok = false;
    const int ms = Configurations::get()->value(QLatin1String(key)).toInt(&ok);
    return ok && ms > 0 ? ms : fallback;
}

// "<mac without colons>_<yyyyMMddhhmmss>.wav": a recording's WAV name.
QString wavName(const QString &mac, const QDateTime &naming)
{
    return QStringLiteral("%1_%2.wav")
        .arg(QString(mac).remove(QLatin1Char(':')), naming.toString(QStringLiteral("yyyyMMddhhmmss")));
}

// The capture's format: 16 kHz mono 16-bit PCM.
WavHeader captureHeader()
{
    WavHeader header;
    header.audioFormat = 1;
    header.numChannels = 1;
    header.sampleRate = 16000;
    header.bitsPerSample = 16;
    return header;
}

// A reply for the log: its data may hold the recording's text, so only its size.
QString responseText(const HttpRequest::Response &response)
{
    return QStringLiteral(" status : %1; msg : %2; rc : %3; data: %4 bytes ")
        .arg(response.status)
        .arg(HttpRedaction::message(response.msg), HttpRedaction::message(response.rc))
        .arg(response.data.size());
}

} // namespace

QString RecordImp::captureFolder()
{
    return AppHelper::GetAppDataPath() + QStringLiteral("/record/capture");
}

void RecordImp::recoverCaptures(const QString &captureFolder, const QString &recordFolder, const QString &mac)
{
    // A killed save's scratch files: no save of this run has started yet.
    const QDir records(recordFolder);
    for (const QString &month : records.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QDir folder(records.filePath(month));
        for (const QString &name :
             folder.entryList({QStringLiteral(".*.saving")}, QDir::Files | QDir::Hidden)) {
            QLOG_INFO() << "Removing an unfinished save's scratch file" << name;
            QFile::remove(folder.filePath(name));
        }
    }
    const QDir captures(captureFolder);
    for (const QString &name : captures.entryList({QStringLiteral("*.pcm")}, QDir::Files)) {
        const QString pcmPath = captures.filePath(name);
        const QFileInfo info(pcmPath);
        if (info.size() < 2) {
            QLOG_INFO() << "Removing an empty recording capture" << name;
            QFile::remove(pcmPath);
            continue;
        }
        // "<start in ms>-<id>.pcm"; the file's time when the name says nothing.
        bool ok = false;
        const qint64 startMs = name.section(QLatin1Char('-'), 0, 0).toLongLong(&ok);
        const QDateTime naming = ok ? QDateTime::fromMSecsSinceEpoch(startMs) : info.lastModified();
        const QString month = records.filePath(naming.toString(QStringLiteral("yyyy-MM")));
        AppHelper::makeDirIfMissing(month);
        const QString wanted = month + QLatin1Char('/') + wavName(mac, naming);
        const QString scratch = AppHelper::scratchFileFor(wanted);
        WavHeader header = captureHeader();
        // A name a committed file holds gets the next free one.
        const QString wavPath = MediaHelper::pcmToWav(header, pcmPath, scratch)
                                    ? AppHelper::renameToNewFile(scratch, wanted)
                                    : QString();
        if (wavPath.isEmpty()) {
            QFile::remove(scratch);
            QLOG_WARN() << "The recording capture" << name << "an earlier run left is kept: no WAV made";
            continue;
        }
        const quint32 seconds = header.byteRate ? header.dataChunkSize / header.byteRate : 0;
        if (seconds < 1) {
            // As for any recording under a second: the WAV is kept, not listed.
            QLOG_WARN() << "The recording capture" << name << "holds under a second: not listed";
            QFile::remove(pcmPath);
            continue;
        }
        RecordDataVO row;
        row.createTime = naming.toSecsSinceEpoch();
        row.duration = QString::number(seconds);
        row.filePath = wavPath;
        row.deleteFlag = 0;
        row.status = 0;
        const QSqlError error = QxDbClient::getInstance()->insertRecord(row);
        if (error.isValid()) {
            // The capture stays for the next run; the WAV made now goes with it.
            QLOG_WARN() << "The recording capture" << name
                        << "is kept: its row was not inserted:" << error.text();
            QFile::remove(wavPath);
            continue;
        }
        QLOG_INFO() << "Saved the recording capture" << name << "an earlier run left:" << wavPath;
        QFile::remove(pcmPath);
    }
}

RecordImpThread::RecordImpThread(RecordImp *owner, QSharedPointer<Recording> recording)
    : m_owner(owner), m_recording(std::move(recording))
{}

void RecordImpThread::run()
{
    QString wavPath;
    if (m_owner->generateWav(m_recording, wavPath))
        m_owner->uploadWav(m_recording, wavPath);
}

RecordImp::RecordImp() : m_micDialog(new TypingMicDialog(KA_Typing, true))
{
    m_micDialog->hide();
}

RecordImp::~RecordImp()
{
    QList<QPointer<RecordImpThread>> threads;
    {
        QMutexLocker lock(&m_mutex);
        threads = m_threads;
    }
    for (const QPointer<RecordImpThread> &thread : threads) {
        if (thread) {
            thread->wait();
            delete thread.data();
        }
    }
    delete m_micDialog;
}

QDateTime RecordImp::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

QString RecordImp::recordText() const
{
    QMutexLocker lock(&m_mutex);
    if (!m_current)
        return QString();
    QMutexLocker own(&m_current->mutex);
    return m_current->text;
}

QString RecordImp::recordTranslation() const
{
    QMutexLocker lock(&m_mutex);
    if (!m_current)
        return QString();
    QMutexLocker own(&m_current->mutex);
    return m_current->translatedText;
}

bool RecordImp::startHandle()
{
    m_micDialog->setMessage(ui("i18n_start_record", "开始录音"));
    m_micDialog->showDialog();
    m_bRecording = true;

    auto recording = RecordingPtr::create();
    AppHelper::makeDirIfMissing(captureFolder());
    recording->pcmPath = QStringLiteral("%1/%2-%3.pcm")
                             .arg(captureFolder())
                             .arg(QDateTime::currentMSecsSinceEpoch())
                             .arg(AppHelper::createUuid().left(8));
    recording->pcm.setFileName(recording->pcmPath);
    if (!recording->pcm.open(QIODevice::WriteOnly | QIODevice::Truncate))
        QLOG_WARN() << "Recording capture file not writable:" << recording->pcmPath;

    RecordingPtr previous;
    {
        QMutexLocker lock(&m_mutex);
        previous = m_capture;
        m_current = recording;
        m_capture = recording;
    }
    // A start without a stop: the earlier capture ends unsaved.
    if (previous) {
        QMutexLocker own(&previous->mutex);
        previous->pcm.close();
        QFile::remove(previous->pcmPath);
    }
    return true;
}

bool RecordImp::stopHandle()
{
    m_micDialog->hideDialog();
    m_bRecording = false;
    {
        QMutexLocker lock(&m_mutex);
        if (m_capture) {
            {
                QMutexLocker own(&m_capture->mutex);
                m_capture->pcm.close();
            }
            m_stopped = m_capture;
            m_capture.reset();
        }
    }
    auto action = [self = QPointer<RecordImp>(this)] {
        if (self)
            self->startSaveThread();
    };
    if (m_scheduler)
        m_scheduler(SaveDelayMs, action);
    else
        QTimer::singleShot(SaveDelayMs, this, action);
    return true;
}

void RecordImp::recordingData(const QByteArray &pcm)
{
    RecordingPtr recording;
    {
        QMutexLocker lock(&m_mutex);
        recording = m_capture;
    }
    if (!recording)
        return;
    QMutexLocker own(&recording->mutex);
    if (recording->pcm.isOpen())
        recording->pcm.write(pcm);
}

QSharedPointer<WorkData> RecordImp::messageHandle(QSharedPointer<WorkData> data)
{
    if (!data || !data->isType(NodeType_Asr) || !data->payload)
        return {};
    const auto *result = static_cast<const AsrResult *>(data->payload);
    if (!result->isCorrectFinish)
        return {};
    const QString sentence = result->finishText;
    RecordingPtr recording;
    {
        QMutexLocker lock(&m_mutex);
        recording = m_current;
    }
    if (!recording)
        return {};
    QString whole;
    {
        QMutexLocker own(&recording->mutex);
        recording->text += sentence;
        whole = recording->text;
    }
    emit text(sentence);

    DeviceContext *source = data->context;
    if (QThread::currentThread() == thread()) {
        translate(recording, sentence, source);
    } else {
        QPointer<RecordImp> self(this);
        QMetaObject::invokeMethod(
            this,
            [self, recording, sentence, source] {
                if (self)
                    self->translate(recording, sentence, source);
            },
            Qt::QueuedConnection);
    }
    if (!m_bRecording)
        QLOG_DEBUG() << "RecordImp::messageHandle recording text:" << whole.size() << "characters";
    return {};
}

void RecordImp::translate(const RecordingPtr &recording, const QString &sentence, DeviceContext *source)
{
    DeviceContext *own = context();
    // Only pointer-kind settings carry the subtitle switch; other devices always translate.
    if (own && own->setting) {
        if (const auto *pointer = dynamic_cast<const PointerSetting *>(own->setting)) {
            if (pointer->subtitle_ui_identify_disable)
                return;
        }
    }
    const BaseSetting *languages =
        source && source->setting ? source->setting : (own ? own->setting : nullptr);
    if (!languages)
        return;
    QPointer<RecordImp> self(this);
    const Translator translator =
        m_translator ? m_translator
                     : [](const QString &text, const QString &from, const QString &to,
                          const TranslationClient::TranslateCallback &callback) {
                           TranslationClient::instance()->translate(text, from, to, callback);
                       };
    translator(sentence, languages->translation_fromLanguage, languages->translation_toLanguage,
               [self, recording](const QString &result, int code, QString, QString) {
                   // Only code 0 is a translation; other codes carry an error text.
                   if (code != 0 || !self)
                       return;
                   {
                       QMutexLocker lock(&recording->mutex);
                       recording->translatedText += result;
                   }
                   emit self->translatedText(result);
               });
}

void RecordImp::recordingVolume(int level)
{
    // Levels may come from the capture thread.
    QMetaObject::invokeMethod(m_micDialog, "setVolume", Qt::QueuedConnection, Q_ARG(int, level / 5));
    emit recordingVol(level);
}

void RecordImp::reportSaved(const QString &message, const QString &detail)
{
    if (finished)
        finished(message, detail);
}

void RecordImp::startSaveThread()
{
    RecordingPtr recording;
    {
        QMutexLocker lock(&m_mutex);
        recording = m_stopped;
        m_stopped.reset();
    }
    if (!recording)
        return;
    auto *thread = new RecordImpThread(this, recording);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    {
        QMutexLocker lock(&m_mutex);
        m_threads.removeAll(QPointer<RecordImpThread>());
        m_threads.append(thread);
    }
    m_saveThread = thread;
    thread->start(QThread::InheritPriority);
}

bool RecordImp::generateWav(const RecordingPtr &recording, QString &wavPath)
{
    QString pcmPath;
    {
        QMutexLocker own(&recording->mutex);
        recording->pcm.close();
        if (QFileInfo::exists(recording->pcmPath))
            pcmPath = recording->pcmPath;
    }
    if (pcmPath.isEmpty()) {
        Toast::showTip(0, ui("i18n_pcm_not_exit", "PCM文件未生成"), 2000);
        QLOG_FATAL() << "Pcm fileName not exist!";
        return false;
    }
    QLOG_DEBUG() << "Pcm fileName : " << pcmPath;

    const QDateTime naming = now();
    QString recordFolder = Configurations::get()->snapshot().defaultRecordPath;
    // Settings not loaded yet: the folder the settings default to.
    if (recordFolder.isEmpty())
        recordFolder = AppHelper::GetAppDataPath() + QStringLiteral("/record");
    const QString month = QStringLiteral("/%1").arg(naming.toString(QStringLiteral("yyyy-MM")));
    AppHelper::makeDirIfMissing(recordFolder + month);
    const QString mac = m_macAddress ? m_macAddress() : AppHelper::getMacAddress();
    const QString name = wavName(mac, naming);
    const QString wanted = recordFolder + month + QLatin1Char('/') + name;
    const QString scratch = AppHelper::scratchFileFor(wanted);

    WavHeader header = captureHeader();
    // An earlier save of the same second keeps its file: this one takes the next free name.
    wavPath.clear();
    if (MediaHelper::pcmToWav(header, pcmPath, scratch))
        wavPath = AppHelper::renameToNewFile(scratch, wanted);
    if (wavPath.isEmpty()) {
        QLOG_WARN() << "生成wav文件失败, 可能的原因: 没有pcm文件, pcm文件为空等等";
        Toast::showTip(0, ui("scypwjsb", "生成音频文件失败"), 2000);
        return false;
    }
    QFile::remove(pcmPath);

    const quint32 seconds = header.byteRate ? header.dataChunkSize / header.byteRate : 0;
    {
        QMutexLocker own(&recording->mutex);
        recording->duration = QString::number(seconds);
        recording->recordTime = now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        recording->createTime = naming.toSecsSinceEpoch();
        recording->wavPath = wavPath;
    }
    if (seconds < 1) {
        QLOG_WARN() << "录音时长为0, 不再上传录音记录!";
        Toast::showTip(0, ui("lyscwl", "录音时长为0, 录音记录无效"), 2000);
        return false;
    }
    return true;
}

bool RecordImp::uploadWav(const RecordingPtr &recording, const QString &wavPath)
{
    QLOG_DEBUG() << "Wav fileName : " << wavPath;
    LogStat::instance();
    QString ossUrl;
    QFile file(wavPath);
    if (!file.exists()) {
        QLOG_ERROR().noquote() << QStringLiteral("上传云端时, Wave文件不存在 : ") + wavPath;
    } else if (!file.open(QIODevice::ReadOnly)) {
        QLOG_ERROR().noquote() << QStringLiteral("上传云端时, Wave文件打开无效 : ") + wavPath;
    } else {
        // The object is named by the file name alone: no local folder names in a public link.
        ossUrl = OssCloudHelper::uploadData(QFileInfo(wavPath).fileName(), file.readAll());
        QLOG_DEBUG() << "生成oss Url : " << ossUrl;
        if (ossUrl.isEmpty())
            QLOG_ERROR().noquote() << QStringLiteral("上传云端失败。") + wavPath;
        file.close();
    }

    QVariantMap record;
    {
        QMutexLocker own(&recording->mutex);
        record.insert(QStringLiteral("recordTime"), recording->recordTime);
        record.insert(QStringLiteral("content"), recording->text);
        record.insert(QStringLiteral("translatedText"), recording->translatedText);
        record.insert(QStringLiteral("channalname"), QStringLiteral("1"));
        record.insert(QStringLiteral("filename"), wavPath);
        record.insert(QStringLiteral("filepath"), wavPath);
        record.insert(QStringLiteral("duration"), recording->duration);
        record.insert(QStringLiteral("attr2"), QStringLiteral("9"));
        record.insert(QStringLiteral("attr1"), ossUrl);
    }
    QLOG_DEBUG() << "提交录音记录到数据库";
    emit uploadRecordToServer(record);
    // The row step gets this recording itself, never one found by its file name.
    if (QThread::currentThread() == thread()) {
        QLOG_DEBUG() << "Current code is running in the node's thread.";
        saveRow(recording, record);
    } else {
        QLOG_DEBUG() << "Current code is running in a worker thread.";
        QPointer<RecordImp> self(this);
        QMetaObject::invokeMethod(
            this,
            [self, recording, record] {
                if (self)
                    self->saveRow(recording, record);
            },
            Qt::QueuedConnection);
    }
    return true;
}

void RecordImp::saveRow(const RecordingPtr &recording, QVariantMap record)
{
    QLOG_DEBUG() << "提交录音记录到数据库";
    RecordDataVO row;
    {
        QMutexLocker own(&recording->mutex);
        record.insert(QStringLiteral("content"), recording->text);
        row.createTime = recording->createTime;
        row.duration = recording->duration;
        row.content = recording->text;
        row.filePath = recording->wavPath;
    }
    row.deleteFlag = 0;
    row.status = 0;
    row.ossPath = record.value(QStringLiteral("attr1")).toString();
    // The row comes first: a quit while the summary is pending keeps the recording listed.
    const QSqlError error = QxDbClient::getInstance()->insertRecord(row);
    if (error.isValid())
        QLOG_WARN() << "Recording row not inserted:" << error.text();
    {
        QMutexLocker own(&recording->mutex);
        recording->rowSaved = !error.isValid();
        // The database may have moved the row to the next free second.
        if (recording->rowSaved)
            recording->createTime = row.createTime;
    }
    if (error.isValid()) {
        summariseAndSend(recording, record, nullptr);
        return;
    }
    // The row's server record is this recording's to create: an edit meanwhile waits for its id.
    QPointer<RecordImp> self(this);
    ServerRecordQueue::whenFree(row.createTime, this,
                                [self, recording, record](ServerRecordQueue::TurnPtr turn) {
                                    if (self)
                                        self->summariseAndSend(recording, record, turn);
                                });
}

void RecordImp::summariseAndSend(const RecordingPtr &recording, QVariantMap record,
                                 const ServerRecordQueue::TurnPtr &turn)
{
    const DeviceContext *device = context();
    const auto *pod = device ? dynamic_cast<const PodMouseSetting *>(device->setting) : nullptr;
    if (!pod || pod->m_category < 4) {
        sendRecord(recording, record, turn);
        return;
    }
    QPointer<RecordImp> self(this);
    getOpenAiKey([self, recording, record, turn](bool ok) {
        if (!self)
            return;
        if (!ok) {
            self->sendRecord(recording, record, turn);
            return;
        }
        QString text;
        {
            QMutexLocker own(&recording->mutex);
            text = recording->text;
        }
        self->requestSummary(text, [self, recording, record, turn](const QString &summary) mutable {
            if (!self)
                return;
            record.insert(QStringLiteral("bucket"), summary);
            QLOG_DEBUG() << "bucket : " << summary;
            qint64 createTime = 0;
            bool rowSaved = false;
            {
                QMutexLocker own(&recording->mutex);
                createTime = recording->createTime;
                rowSaved = recording->rowSaved;
            }
            if (rowSaved) {
                QxDbClient::getInstance()->changeByCreateTime(createTime, [summary](RecordDataVO &row) {
                    row.summary = summary;
                    return QStringList{QStringLiteral("summary")};
                });
            }
            self->sendRecord(recording, record, turn);
        });
    });
}

void RecordImp::sendRecord(const RecordingPtr &recording, QVariantMap record,
                           const ServerRecordQueue::TurnPtr &turn)
{
    if (turn) {
        // An earlier post of the row may have created its server record: this one updates it.
        const QString code = QxDbClient::getInstance()->fetchByCreateTime(turn->createTime()).code;
        if (!code.isEmpty())
            record.insert(QStringLiteral("id"), code);
    }
    QPointer<RecordImp> self(this);
    auto *request = MainClientV2::instance()->uploadRecord(record);
    if (!request) {
        onServerRecordFailed(recording, HttpRequest::Response());
        return;
    }
    request
        ->success([self, recording, turn](const HttpRequest::Response &, const AudioRecordVO &saved) {
            if (self)
                self->onServerRecordSaved(recording, saved);
            if (turn)
                turn->release();
        })
        ->fail([self, recording, turn](const HttpRequest::Response &response, int) {
            if (self)
                self->onServerRecordFailed(recording, response);
            if (turn)
                turn->release();
        });
}

void RecordImp::onServerRecordSaved(const RecordingPtr &recording, const AudioRecordVO &record)
{
    QLOG_DEBUG() << "AudioRecordVO: " << record.toJson(false);
    qint64 createTime = 0;
    QString text;
    bool rowSaved = false;
    {
        QMutexLocker own(&recording->mutex);
        createTime = recording->createTime;
        text = recording->text;
        rowSaved = recording->rowSaved;
    }
    if (rowSaved) {
        const QString id = record.id;
        bool found = false;
        const QSqlError error = QxDbClient::getInstance()->changeByCreateTime(
            createTime,
            [id](RecordDataVO &row) {
                row.code = id;
                return QStringList{QStringLiteral("code")};
            },
            &found);
        rowSaved = !error.isValid() && found;
    }
    // Success only with the row written: a recording without one is not listed.
    reportSaved(rowSaved ? ui("i18n_submit_succ", "提交成功!") : ui("lyjlbcsb", "录音记录保存失败"), text);
}

void RecordImp::onServerRecordFailed(const RecordingPtr &recording, const HttpRequest::Response &response)
{
    QLOG_WARN() << QStringLiteral("录音记录上传服务器端失败") + responseText(response);
    QString text;
    bool rowSaved = false;
    {
        QMutexLocker own(&recording->mutex);
        text = recording->text;
        rowSaved = recording->rowSaved;
    }
    reportSaved(rowSaved ? ui("i18n_save_local", "保存本地成功!") : ui("lyjlbcsb", "录音记录保存失败"), text);
}

// ---- Summary requests ----

int RecordImp::keyTimeoutMs()
{
    return settingMs("/Setting/SummaryKeyTimeoutMs", 5000);
}

int RecordImp::summaryTimeoutMs()
{
    return settingMs("/Setting/SummaryTimeoutMs", 20000);
}

QString RecordImp::endpointProblem(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return QStringLiteral("no usable address");
    if (url.scheme() == QLatin1String("https"))
        return QString();
    if (url.scheme() == QLatin1String("http")) {
        const QHostAddress host(url.host());
        const bool loopback =
            url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || host.isLoopback();
        if (loopback && Configurations::get()->snapshot().apiScheme == QLatin1String("http"))
            return QString();
    }
    return QStringLiteral("not https");
}

QNetworkAccessManager *RecordImp::network()
{
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    return m_network;
}

void RecordImp::getOpenAiKey(std::function<void(bool ok)> done)
{
    const QString token = context() ? context()->deviceToken : QString();
    const QString base = AppHelper::getApiBaseUrl() +
                         QStringLiteral("api-product/aiSetting/getUrl/v2.1?engines=OPENAI_AI&deviceToken=");
    QLOG_DEBUG() << "openAiUrl: " << HttpRedaction::url(base);
    const QUrl url(base + QString::fromLatin1(QUrl::toPercentEncoding(token)), QUrl::StrictMode);
    QNetworkReply *reply = network()->get(QNetworkRequest(url));
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, reply, &QNetworkReply::abort);
    timer->start(keyTimeoutMs());
    QPointer<RecordImp> self(this);
    connect(reply, &QNetworkReply::finished, this, [self, reply, done] {
        reply->deleteLater();
        if (!self)
            return;
        if (reply->error() != QNetworkReply::NoError) {
            QLOG_DEBUG() << "openAi endpoint request failed:" << HttpRedaction::error(reply);
            done(false);
            return;
        }
        QLOG_DEBUG() << "openAi endpoint"
                     << "is getted.";
        QJsonObject config;
        if (!parseOpenAiConfig(reply->readAll(), &config)) {
            done(false);
            return;
        }
        self->m_openAiConfig = config;
        done(true);
    });
}

void RecordImp::requestSummary(const QString &recordText, std::function<void(QString summary)> done)
{
    const QUrl url(m_openAiConfig.value(QStringLiteral("hostUrl")).toString() +
                   QStringLiteral("/v1/chat/completions"));
    const QString problem = endpointProblem(url);
    if (!problem.isEmpty()) {
        QLOG_WARN() << "Summary endpoint refused (" << problem
                    << "), url :" << HttpRedaction::url(url.toString());
        QTimer::singleShot(0, this, [done] { done(QString()); });
        return;
    }
    QNetworkRequest request(url);
    request.setRawHeader("Authorization",
                         "Bearer " + m_openAiConfig.value(QStringLiteral("appKey")).toString().toUtf8());
    request.setRawHeader("content-type", "application/json");
    request.setRawHeader("Cache-Control", "no-store");
    const QString prompt = LangHelper::getUIString(
                               QStringLiteral("i18n_completion_tips"),
                               QStringLiteral("以下是一段录音转成的文字，可能是单人讲话或是多人对话，请根据转"
                                              "成的文字，直接分别生成概要和要点。")) +
                           recordText;
    const QJsonObject body{
        {QStringLiteral("model"), m_openAiConfig.value(QStringLiteral("version")).toString()},
        {QStringLiteral("messages"),
         QJsonArray{QJsonObject{{QStringLiteral("role"), QStringLiteral("system")},
                                {QStringLiteral("content"), QStringLiteral("You are a helpful assistant.")}},
                    QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                                {QStringLiteral("content"), prompt}}}}};
    QNetworkReply *reply = network()->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, reply, &QNetworkReply::abort);
    timer->start(summaryTimeoutMs());
    QPointer<RecordImp> self(this);
    connect(reply, &QNetworkReply::finished, this, [self, reply, done, url] {
        reply->deleteLater();
        if (!self)
            return;
        if (reply->error() != QNetworkReply::NoError) {
            QLOG_DEBUG() << "Summary request failed:" << HttpRedaction::error(reply)
                         << "url :" << HttpRedaction::url(url.toString());
            done(QString());
            return;
        }
        const QByteArray body = reply->readAll();
        QLOG_DEBUG() << "complete :" << body.size() << "bytes getted.";
        const QString summary = parseSummary(body);
        done(summary);
    });
}

bool RecordImp::parseOpenAiConfig(const QByteArray &body, QJsonObject *config)
{
    const QJsonObject answer = QJsonDocument::fromJson(body).object();
    const QJsonValue code = answer.value(QStringLiteral("resp_code"));
    if (!code.isString() || code.toString() != QLatin1String("0"))
        return false;
    const QJsonObject datas = answer.value(QStringLiteral("datas")).toObject();
    QJsonObject values;
    for (const char *key : {"appKey", "hostUrl", "version"})
        values.insert(QLatin1String(key), datas.value(QLatin1String(key)).toString());
    if (config)
        *config = values;
    return true;
}

QString RecordImp::parseSummary(const QByteArray &body)
{
    const QJsonArray choices =
        QJsonDocument::fromJson(body).object().value(QStringLiteral("choices")).toArray();
    if (choices.isEmpty())
        return QString();
    return choices.at(0)
        .toObject()
        .value(QStringLiteral("message"))
        .toObject()
        .value(QStringLiteral("content"))
        .toString();
}
