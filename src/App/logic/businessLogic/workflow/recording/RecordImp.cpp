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
#include "logic/client/ServerRecordPost.h"
#include "logic/client/ServerRecordQueue.h"
#include "logic/client/TranslationClient.h"
#include "logic/common/OssCloudHelper.h"
#include "logic/common/PendingSaves.h"
#include "logic/common/SaveStepHook.h"
#include "orm/http/HttpClient.h"
#include "orm/http/HttpInterceptor.h"
#include "orm/http/HttpRedaction.h"
#include "qui/Toast.h"
#include "util/AppHelper.h"
#include "util/LogStat.h"
#include "util/MediaHelper.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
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

SaveStepHook recordingSaveSteps;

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

} // namespace

void RecordImp::setSaveStepHook(StepHook hook)
{
    recordingSaveSteps.set(std::move(hook));
}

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

namespace {

// The limit of each wait for the server: the HTTP time-out and a margin.
int answerLimitMs()
{
    return HttpClient::defaultTimeout() + 15000;
}

// Runs the loop until finished() or the save's cancellation; finished() once it has ended.
bool awaitInLoop(QEventLoop &loop, const PendingSaves::SavePtr &save, const std::function<bool()> &finished)
{
    PendingSaves::CancelHook hook(
        save, [&loop] { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); });
    if (!finished() && !PendingSaves::cancelled(save))
        loop.exec();
    return finished();
}

// One stopped recording's save, on its PendingSaves thread: the WAV, then the row (the
// recording is listed from here on), the upload and its link in the row, the row's turn, the
// summary when asked for, the server record and its id in the row. It holds the recording's
// values, the summary's shared endpoint values and the callbacks that tell the node, nothing
// of the node. Cancelled at the quit, it ends with what it has written and tells nothing.
class RecordingSave
{
public:
    using Report = std::function<void(const QString &message, const QString &detail)>;
    using Uploaded = std::function<void(const QVariantMap &record)>;

    RecordingSave(RecordImp::RecordingPtr recording, RecordSummary::ConfigPtr summaryConfig, Report report,
                  Uploaded uploaded)
        : m_recording(std::move(recording)), m_summaryConfig(std::move(summaryConfig)),
          m_report(std::move(report)), m_uploaded(std::move(uploaded))
    {}

    void run();

private:
    // The WAV; false (with a tip) when there is none to list. The capture stays; pcmPath names it.
    bool writeWav(QString &wavPath, quint32 &seconds, QString &pcmPath);
    // The object's link; empty when the upload failed.
    static QString upload(const QString &wavPath);
    // The summary's text in summary; false when the endpoint gave no key (no summary sent).
    bool summarise(const QString &text, const QString &deviceToken, QString &summary);
    // Posts the record and waits for the answer, at most answerLimitMs: true when the server
    // saved it, its id in id.
    bool send(const QVariantMap &record, const QString &token, QString &id);
    void report(const QString &message, const QString &detail) const
    {
        if (m_report)
            m_report(message, detail);
    }

    const RecordImp::RecordingPtr m_recording;
    const RecordSummary::ConfigPtr m_summaryConfig;
    const Report m_report;
    const Uploaded m_uploaded;
    PendingSaves::SavePtr m_save;
};

bool RecordingSave::writeWav(QString &wavPath, quint32 &seconds, QString &pcmPath)
{
    pcmPath.clear();
    QDateTime naming;
    QString mac;
    QString recordFolder;
    {
        QMutexLocker own(&m_recording->mutex);
        m_recording->pcm.close();
        if (QFileInfo::exists(m_recording->pcmPath))
            pcmPath = m_recording->pcmPath;
        naming = m_recording->naming;
        mac = m_recording->mac;
        recordFolder = m_recording->recordFolder;
    }
    if (pcmPath.isEmpty()) {
        Toast::showTip(0, ui("i18n_pcm_not_exit", "PCM文件未生成"), 2000);
        QLOG_FATAL() << "Pcm fileName not exist!";
        return false;
    }
    QLOG_DEBUG() << "Pcm fileName : " << pcmPath;

    const QString month = QStringLiteral("/%1").arg(naming.toString(QStringLiteral("yyyy-MM")));
    AppHelper::makeDirIfMissing(recordFolder + month);
    const QString wanted = recordFolder + month + QLatin1Char('/') + wavName(mac, naming);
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
    recordingSaveSteps.reach("wav committed");

    seconds = header.byteRate ? header.dataChunkSize / header.byteRate : 0;
    if (seconds < 1) {
        // Not listed: the WAV is kept and nothing else is needed of the capture.
        QFile::remove(pcmPath);
        QLOG_WARN() << "录音时长为0, 不再上传录音记录!";
        Toast::showTip(0, ui("lyscwl", "录音时长为0, 录音记录无效"), 2000);
        return false;
    }
    return true;
}

QString RecordingSave::upload(const QString &wavPath)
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
        file.close();
        // The object is named by the file name alone: no local folder names in a public link.
        ossUrl = OssCloudHelper::uploadFile(QFileInfo(wavPath).fileName(), wavPath);
        QLOG_DEBUG() << "生成oss Url : " << HttpRedaction::url(ossUrl);
        if (ossUrl.isEmpty())
            QLOG_ERROR().noquote() << QStringLiteral("上传云端失败。") + wavPath;
    }
    return ossUrl;
}

bool RecordingSave::summarise(const QString &text, const QString &deviceToken, QString &summary)
{
    // Both requests end by their own limits; the loop also ends at a cancellation.
    RecordSummary requests(m_summaryConfig);
    QEventLoop loop;
    int key = -1;
    requests.getOpenAiKey(deviceToken, [&](bool ok) {
        key = ok;
        loop.quit();
    });
    if (!awaitInLoop(loop, m_save, [&] { return key != -1; }) || !key)
        return false;
    bool answered = false;
    requests.requestSummary(text, [&](const QString &result) {
        summary = result;
        answered = true;
        loop.quit();
    });
    awaitInLoop(loop, m_save, [&] { return answered; });
    QLOG_DEBUG() << "bucket : " << summary.size() << "characters";
    return true;
}

bool RecordingSave::send(const QVariantMap &record, const QString &token, QString &id)
{
    const ServerRecordPost::Answer answer = ServerRecordPost::send(record, token, answerLimitMs(), m_save);
    if (!answer.sent)
        return false;
    if (!answer.received) {
        if (!PendingSaves::cancelled(m_save))
            QLOG_WARN()
                << "The server did not answer the recording's record in time: its row is left for a retry";
        return false;
    }
    id = answer.id;
    return answer.saved;
}

void RecordingSave::run()
{
    m_save = PendingSaves::current();
    QString wavPath;
    QString pcmPath;
    quint32 seconds = 0;
    if (!writeWav(wavPath, seconds, pcmPath))
        return;

    QString text;
    QString translated;
    QString deviceToken;
    QString recordToken;
    bool wantsSummary = false;
    QDateTime naming;
    {
        QMutexLocker own(&m_recording->mutex);
        text = m_recording->text;
        translated = m_recording->translatedText;
        deviceToken = m_recording->deviceToken;
        recordToken = m_recording->recordToken;
        wantsSummary = m_recording->wantsSummary;
        naming = m_recording->naming;
    }
    QxDbClient *db = QxDbClient::getInstance();

    // The row once the WAV is committed: a quit or a lost network keeps the recording listed.
    QLOG_DEBUG() << "提交录音记录到数据库";
    RecordDataVO row;
    row.createTime = naming.toSecsSinceEpoch();
    row.duration = QString::number(seconds);
    row.content = text;
    row.filePath = wavPath;
    row.deleteFlag = 0;
    row.status = 0;
    const QSqlError error = db->insertRecord(row);
    // The database may have moved the row to the next free second (row.createTime).
    const bool rowSaved = !error.isValid();
    // The capture goes once a row names the WAV; without one the next start-up lists it.
    if (rowSaved) {
        QFile::remove(pcmPath);
        recordingSaveSteps.reach("sources removed");
    } else {
        QLOG_WARN() << "Recording row not inserted:" << error.text()
                    << "; its capture is kept for the next start-up";
        // Cancelled by the quit: the next start-up makes the WAV again from the capture.
        if (PendingSaves::cancelled(m_save)) {
            QFile::remove(wavPath);
            return;
        }
    }

    const QString ossUrl = upload(wavPath);
    if (PendingSaves::cancelled(m_save)) {
        QLOG_WARN() << "The recording's save was cancelled: its row is left for a retry of the upload";
        return;
    }
    if (rowSaved && !ossUrl.isEmpty()) {
        const QSqlError linked = db->changeByCreateTime(row.createTime, [ossUrl](RecordDataVO &listed) {
            listed.ossPath = ossUrl;
            return QStringList{QStringLiteral("ossPath")};
        });
        if (linked.isValid())
            QLOG_WARN() << "The recording's link was not stored in its row:" << linked.text();
    }

    QVariantMap record;
    record.insert(QStringLiteral("recordTime"), naming.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    record.insert(QStringLiteral("content"), text);
    record.insert(QStringLiteral("translatedText"), translated);
    record.insert(QStringLiteral("channalname"), QStringLiteral("1"));
    record.insert(QStringLiteral("filename"), wavPath);
    record.insert(QStringLiteral("filepath"), wavPath);
    record.insert(QStringLiteral("duration"), QString::number(seconds));
    record.insert(QStringLiteral("attr2"), QStringLiteral("9"));
    record.insert(QStringLiteral("attr1"), ossUrl);
    if (m_uploaded)
        m_uploaded(record);

    // The row's server record is this save's to create: an edit meanwhile waits for its id, and
    // one already in flight gives this post its id.
    ServerRecordQueue::TurnPtr turn;
    if (rowSaved) {
        const auto cancel = std::make_shared<ServerRecordQueue::Cancel>();
        {
            PendingSaves::CancelHook hook(m_save, [cancel] { cancel->cancel(); });
            turn = ServerRecordQueue::waitForTurn(row.createTime, answerLimitMs(), cancel);
        }
        if (PendingSaves::cancelled(m_save)) {
            QLOG_WARN() << "The recording's server record was cancelled: its row is left for a retry";
            return;
        }
        if (!turn) {
            QLOG_WARN() << "An earlier post of the recording's record is still unanswered: its row is "
                           "left for a retry";
            report(ui("i18n_save_local", "保存本地成功!"), text);
            return;
        }
    }

    QString summary;
    if (wantsSummary && summarise(text, deviceToken, summary)) {
        if (PendingSaves::cancelled(m_save)) {
            QLOG_WARN() << "The recording's summary was cancelled: its row is left for a retry";
            return;
        }
        record.insert(QStringLiteral("bucket"), summary);
        if (rowSaved) {
            // The automatic summary fills an empty one only: a summary the user wrote meanwhile stays.
            db->changeByCreateTime(row.createTime, [summary](RecordDataVO &listed) {
                if (!listed.summary.isEmpty())
                    return QStringList();
                listed.summary = summary;
                return QStringList{QStringLiteral("summary")};
            });
        }
    }
    if (PendingSaves::cancelled(m_save))
        return;

    if (turn) {
        // An earlier post of the row may have created its server record: this one updates it.
        // The row's summary (the user's edit, or the one just stored) is the one posted.
        QSqlError readError;
        const RecordDataVO listed = db->fetchByCreateTime(row.createTime, &readError);
        if (readError.isValid())
            QLOG_WARN() << "The recording's row could not be read for its server id:" << readError.text();
        if (!listed.code.isEmpty())
            record.insert(QStringLiteral("id"), listed.code);
        if (!readError.isValid() && !listed.summary.isEmpty())
            record.insert(QStringLiteral("bucket"), listed.summary);
    }
    QString id;
    const bool saved = send(record, recordToken, id);
    if (PendingSaves::cancelled(m_save)) {
        QLOG_WARN() << "The recording's server record was cancelled: its row is left for a retry";
        return;
    }
    bool listed = rowSaved;
    if (saved && rowSaved) {
        bool found = false;
        const QSqlError stored = db->changeByCreateTime(
            row.createTime,
            [id](RecordDataVO &changed) {
                changed.code = id;
                return QStringList{QStringLiteral("code")};
            },
            &found);
        listed = !stored.isValid() && found;
    }
    // The id is stored: the row's next post may go and carry it.
    if (turn)
        turn->release();
    // Success only with the row written: a recording without one is not listed.
    if (!listed)
        report(ui("lyjlbcsb", "录音记录保存失败"), text);
    else if (saved)
        report(ui("i18n_submit_succ", "提交成功!"), text);
    else
        report(ui("i18n_save_local", "保存本地成功!"), text);
}

} // namespace

RecordImp::RecordImp() : m_micDialog(new TypingMicDialog(KA_Typing, true))
{
    m_micDialog->hide();
}

RecordImp::~RecordImp()
{
    // What was captured is saved: a recording still open as at a stop, a stopped one whose
    // delay has not run out at once; one that holds nothing goes. The saves own what they need;
    // nothing here waits for them.
    QList<RecordingPtr> unsaved;
    {
        QMutexLocker lock(&m_mutex);
        unsaved = m_stopped;
        m_stopped.clear();
        if (m_capture)
            unsaved << m_capture;
        m_capture.reset();
    }
    for (const RecordingPtr &recording : qAsConst(unsaved)) {
        {
            QMutexLocker own(&recording->mutex);
            if (recording->pcm.isOpen()) {
                recording->pcm.close();
                recording->naming = now();
            }
            if (QFileInfo(recording->pcmPath).size() <= 0) {
                QFile::remove(recording->pcmPath);
                continue;
            }
        }
        startSave(recording);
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

void RecordImp::takeValues(const RecordingPtr &recording) const
{
    const DeviceContext *device = context();
    const auto *pod = device ? dynamic_cast<const PodMouseSetting *>(device->setting) : nullptr;
    QString folder = Configurations::get()->snapshot().defaultRecordPath;
    // Settings not loaded yet: the folder the settings default to.
    if (folder.isEmpty())
        folder = AppHelper::GetAppDataPath() + QStringLiteral("/record");
    const QString mac = m_macAddress ? m_macAddress() : AppHelper::getMacAddress();
    const QString recordToken = MainClientV2::instance()->recordToken();
    QMutexLocker own(&recording->mutex);
    recording->wantsSummary = pod && pod->m_category >= 4;
    recording->deviceToken = device ? device->deviceToken.load() : QString();
    recording->recordToken = recordToken;
    recording->mac = mac;
    recording->recordFolder = folder;
    recording->naming = now();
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
    takeValues(recording);

    RecordingPtr previous;
    {
        QMutexLocker lock(&m_mutex);
        previous = m_capture;
        m_current = recording;
        m_capture = recording;
        if (previous)
            m_stopped << previous;
    }
    // A start without a stop: the earlier capture is saved as a stop would save it.
    if (previous) {
        QLOG_WARN() << "A recording started while the earlier one still captured: the earlier one is saved";
        closeStopped(previous);
    }
    return true;
}

bool RecordImp::stopHandle()
{
    m_micDialog->hideDialog();
    m_bRecording = false;
    RecordingPtr stopped;
    {
        QMutexLocker lock(&m_mutex);
        stopped = m_capture;
        m_capture.reset();
        if (stopped)
            m_stopped << stopped;
    }
    if (stopped)
        closeStopped(stopped);
    else
        scheduleSave();
    return true;
}

void RecordImp::closeStopped(const RecordingPtr &stopped)
{
    {
        QMutexLocker own(&stopped->mutex);
        stopped->pcm.close();
    }
    takeValues(stopped);
    scheduleSave();
}

void RecordImp::scheduleSave()
{
    auto action = [self = QPointer<RecordImp>(this)] {
        if (self)
            self->startSaveThread();
    };
    if (m_scheduler)
        m_scheduler(SaveDelayMs, action);
    else
        QTimer::singleShot(SaveDelayMs, this, action);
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
        if (!m_stopped.isEmpty())
            recording = m_stopped.takeFirst();
    }
    if (recording)
        startSave(recording);
}

void RecordImp::startSave(const RecordingPtr &recording)
{
    // The node hears the outcome on its thread while it is there.
    const QPointer<RecordImp> self(this);
    auto report = [self](const QString &message, const QString &detail) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, message, detail] {
                if (self)
                    self->reportSaved(message, detail);
            },
            Qt::QueuedConnection);
    };
    auto uploaded = [self](const QVariantMap &record) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, record] {
                if (self)
                    emit self->uploadRecordToServer(record);
            },
            Qt::QueuedConnection);
    };
    QString name;
    {
        QMutexLocker own(&recording->mutex);
        name = QFileInfo(recording->pcmPath).fileName();
    }
    auto save = std::make_shared<RecordingSave>(recording, m_summaryConfig, report, uploaded);
    PendingSaves::start(QStringLiteral("recording %1").arg(name), [save] { save->run(); });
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

RecordSummary::RecordSummary(ConfigPtr config, QObject *parent) : QObject(parent), m_config(std::move(config))
{}

QJsonObject RecordSummary::config() const
{
    QMutexLocker lock(&m_config->mutex);
    return m_config->values;
}

QNetworkAccessManager *RecordSummary::network()
{
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    return m_network;
}

void RecordSummary::getOpenAiKey(const QString &deviceToken, std::function<void(bool ok)> done)
{
    const QString base = AppHelper::getApiBaseUrl() +
                         QStringLiteral("api-product/aiSetting/getUrl/v2.1?engines=OPENAI_AI&deviceToken=");
    QLOG_DEBUG() << "openAiUrl: " << HttpRedaction::url(base);
    const QUrl url(base + QString::fromLatin1(QUrl::toPercentEncoding(deviceToken)), QUrl::StrictMode);
    QNetworkReply *reply = network()->get(QNetworkRequest(url));
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, reply, &QNetworkReply::abort);
    timer->start(RecordImp::keyTimeoutMs());
    QPointer<RecordSummary> self(this);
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
        if (!RecordImp::parseOpenAiConfig(reply->readAll(), &config)) {
            done(false);
            return;
        }
        {
            QMutexLocker lock(&self->m_config->mutex);
            self->m_config->values = config;
        }
        done(true);
    });
}

void RecordSummary::requestSummary(const QString &recordText, std::function<void(QString summary)> done)
{
    const QJsonObject values = config();
    const QUrl url(values.value(QStringLiteral("hostUrl")).toString() +
                   QStringLiteral("/v1/chat/completions"));
    const QString problem = RecordImp::endpointProblem(url);
    if (!problem.isEmpty()) {
        QLOG_WARN() << "Summary endpoint refused (" << problem
                    << "), url :" << HttpRedaction::url(url.toString());
        QTimer::singleShot(0, this, [done] { done(QString()); });
        return;
    }
    QNetworkRequest request(url);
    request.setRawHeader("Authorization",
                         "Bearer " + values.value(QStringLiteral("appKey")).toString().toUtf8());
    request.setRawHeader("content-type", "application/json");
    request.setRawHeader("Cache-Control", "no-store");
    const QString prompt = LangHelper::getUIString(
                               QStringLiteral("i18n_completion_tips"),
                               QStringLiteral("以下是一段录音转成的文字，可能是单人讲话或是多人对话，请根据转"
                                              "成的文字，直接分别生成概要和要点。")) +
                           recordText;
    const QJsonObject body{
        {QStringLiteral("model"), values.value(QStringLiteral("version")).toString()},
        {QStringLiteral("messages"),
         QJsonArray{QJsonObject{{QStringLiteral("role"), QStringLiteral("system")},
                                {QStringLiteral("content"), QStringLiteral("You are a helpful assistant.")}},
                    QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                                {QStringLiteral("content"), prompt}}}}};
    QNetworkReply *reply = network()->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, reply, &QNetworkReply::abort);
    timer->start(RecordImp::summaryTimeoutMs());
    QPointer<RecordSummary> self(this);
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
        done(RecordImp::parseSummary(body));
    });
}

RecordSummary *RecordImp::summary()
{
    if (!m_summary)
        m_summary = new RecordSummary(m_summaryConfig, this);
    return m_summary;
}

void RecordImp::getOpenAiKey(std::function<void(bool ok)> done)
{
    summary()->getOpenAiKey(context() ? context()->deviceToken.load() : QString(), std::move(done));
}

void RecordImp::requestSummary(const QString &recordText, std::function<void(QString summary)> done)
{
    summary()->requestSummary(recordText, std::move(done));
}

QJsonObject RecordImp::openAiConfig() const
{
    QMutexLocker lock(&m_summaryConfig->mutex);
    return m_summaryConfig->values;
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
