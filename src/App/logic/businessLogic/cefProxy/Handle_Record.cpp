#include "logic/businessLogic/cefProxy/Handle_Record.h"

#include "QsLog.h"
#include "RunEnv.h"
#include "config/BaseSetting.h"
#include "config/Configurations.h"
#include "config/MicrophoneNames.h"
#include "device/DeviceContext.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "logic/businessLogic/MeetingHelper.h"
#include "logic/businessLogic/SpeakerFuncImpl.h"
#include "logic/businessLogic/cefProxy/Handle_Device.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "logic/client/MainClientV2.h"
#include "logic/client/QxDbClient.h"
#include "logic/client/ServerRecordPost.h"
#include "logic/client/ServerRecordQueue.h"
#include "logic/common/OssCloudHelper.h"
#include "orm/data/AudioRecordVO.h"
#include "orm/http/HttpInterceptor.h"
#include "orm/http/HttpRedaction.h"
#include "systems/OsHelperWin.h"
#include "util/AppHelper.h"
#include "util/LogStat.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace handlerecord {

using Items = QMap<QString, QVariant>;

QString compactText(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The query items hold the item the method needs.
bool hasItem(const Items *items, const char *name)
{
    return items && !items->isEmpty() && items->contains(QLatin1String(name));
}

RestfulResult noParameters(RestfulResult &result)
{
    return result.error(1, QStringLiteral("请求没有参数"));
}

RestfulResult dbFailed(RestfulResult &result)
{
    return result.error(1, Handle_Record::dbFailureMessage());
}

qint64 timestampOf(const Items *items)
{
    return items->value(QStringLiteral("timestamp")).toString().toLongLong();
}

// Stores the server's id in the row's code while the code is still empty.
void keepServerId(qint64 createTime, const QString &id)
{
    if (id.isEmpty())
        return;
    QxDbClient::getInstance()->changeByCreateTime(createTime, [id](RecordDataVO &row) {
        if (!row.code.isEmpty())
            return QStringList();
        row.code = id;
        return QStringList{QStringLiteral("code")};
    });
}

QVariantMap serverRecord(const RecordDataVO &row)
{
    return {{QStringLiteral("id"), row.code},
            {QStringLiteral("recordTime"),
             QDateTime::fromSecsSinceEpoch(row.createTime).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))},
            {QStringLiteral("content"), row.content},
            {QStringLiteral("channalname"), QStringLiteral("1")},
            {QStringLiteral("filename"), row.filePath},
            {QStringLiteral("filepath"), row.filePath},
            {QStringLiteral("duration"), row.duration},
            {QStringLiteral("attr2"), QStringLiteral("9")},
            {QStringLiteral("attr1"), row.ossPath},
            {QStringLiteral("bucket"), row.summary},
            {QStringLiteral("title"), row.title},
            {QStringLiteral("attendees"), row.attendees}};
}

// Posts the row as it is now, with its server id when it has one; the turn is held until the
// answer's id is stored.
void sendRow(qint64 createTime, const ServerRecordQueue::TurnPtr &turn)
{
    QSqlError error;
    const RecordDataVO row = QxDbClient::getInstance()->fetchByCreateTime(createTime, &error);
    if (error.isValid() || row.id == 0) {
        QLOG_WARN() << "record update not sent: the row is gone or unreadable";
        return;
    }
    const bool hadServerId = !row.code.isEmpty();
    auto *request = MainClientV2::instance()->uploadRecord(serverRecord(row));
    if (!request)
        return;
    request
        ->success(
            [createTime, hadServerId, turn](const HttpRequest::Response &, const AudioRecordVO &record) {
                QLOG_DEBUG() << "录音记录更新到服务器端成功！";
                if (!hadServerId)
                    keepServerId(createTime, record.id);
                turn->release();
            })
        ->fail([turn](const HttpRequest::Response &response, int) {
            QLOG_WARN() << "录音记录更新到服务器端失败：" << ServerRecordPost::refusalText(response);
            turn->release();
        });
}

RestfulResult getRecordList(Items *items)
{
    RestfulResult result(QStringLiteral("record/getRecordList"));
    int pageSize = 10;
    int pageNo = 1;
    int deleteFlag = 0;
    QString keyword;
    if (items) {
        if (items->contains(QStringLiteral("pageSize")) && items->contains(QStringLiteral("pageNo"))) {
            pageSize = items->value(QStringLiteral("pageSize")).toInt();
            pageNo = items->value(QStringLiteral("pageNo")).toInt();
        }
        if (items->contains(QStringLiteral("deleteFlag")))
            deleteFlag = items->value(QStringLiteral("deleteFlag")).toInt();
        keyword = items->value(QStringLiteral("keyword")).toString();
    }
    QxDbClient *db = QxDbClient::getInstance();
    QSqlError error;
    const long total = db->countRecords(deleteFlag, keyword, &error);
    if (error.isValid())
        return dbFailed(result);
    const QList<RecordDataVO> rows = db->fetchRecords(pageSize, pageNo, deleteFlag, keyword, &error);
    if (error.isValid())
        return dbFailed(result);
    QJsonArray array;
    for (const RecordDataVO &row : rows)
        array.append(Handle_Record::listItem(row));
    return result.success(
        QStringLiteral("成功获取"),
        compactText({{QStringLiteral("totalNum"), double(total)}, {QStringLiteral("array"), array}}));
}

RestfulResult retryUploadRecord(Items *items)
{
    RestfulResult result(QStringLiteral("record/retryUploadRecord"));
    if (!hasItem(items, "timestamp"))
        return noParameters(result);
    const qint64 createTime = timestampOf(items);
    // The row's earlier post may still be creating its server record: this one carries its id.
    const ServerRecordQueue::TurnPtr turn =
        ServerRecordQueue::waitForTurn(createTime, Handle_Record::turnWaitMs);
    if (!turn) {
        QLOG_WARN() << "record upload not retried: an earlier post of the record is still unanswered";
        return result.error(1, QStringLiteral("请求失败"));
    }
    QSqlError error;
    const RecordDataVO row = QxDbClient::getInstance()->fetchByCreateTime(createTime, &error);
    if (error.isValid())
        return dbFailed(result);
    if (row.filePath.isEmpty())
        return result.error(1, QStringLiteral("没有本地记录"));
    QJsonObject payload{{QStringLiteral("recordTime"), QString()},
                        {QStringLiteral("duration"), row.duration},
                        {QStringLiteral("content"), row.content},
                        {QStringLiteral("filepath"), row.filePath}};
    if (!row.code.isEmpty())
        payload.insert(QStringLiteral("id"), row.code);
    // A failed upload posts the link the row already has, never an emptier one.
    QString link = OssCloudHelper::uploadFile(row.filePath);
    if (link.isEmpty())
        link = row.ossPath;
    payload.insert(QStringLiteral("attr1"), link);
    // The row keeps the link it posts: later posts of the row send it again.
    if (link != row.ossPath) {
        const QSqlError linked =
            QxDbClient::getInstance()->changeByCreateTime(createTime, [link](RecordDataVO &record) {
                record.ossPath = link;
                return QStringList{QStringLiteral("ossPath")};
            });
        if (linked.isValid())
            return dbFailed(result);
    }
    const QString id = Handle_Record::postRecord(QJsonDocument(payload).toJson(QJsonDocument::Compact),
                                                 Handle_Device::currentDevice().deviceToken);
    if (id.isEmpty())
        return result.error(1, QStringLiteral("请求失败"));
    bool found = false;
    error = QxDbClient::getInstance()->changeByCreateTime(
        createTime,
        [id](RecordDataVO &record) {
            record.code = id;
            return QStringList{QStringLiteral("code")};
        },
        &found);
    if (error.isValid())
        return dbFailed(result);
    if (!found)
        return result.error(1, QStringLiteral("没有本地记录"));
    return result.success(
        QStringLiteral("操作成功"),
        compactText({{QStringLiteral("id"), id}, {QStringLiteral("timestamp"), double(createTime)}}));
}

RestfulResult purgeRecord(Items *items)
{
    RestfulResult result(QStringLiteral("record/purgeRecord"));
    if (!hasItem(items, "timestamp"))
        return noParameters(result);
    const qint64 createTime = timestampOf(items);
    QxDbClient *db = QxDbClient::getInstance();
    QSqlError error;
    const QString code = db->fetchByCreateTime(createTime, &error).code;
    if (error.isValid() || db->deleteByCreateTime(createTime).isValid())
        return dbFailed(result);
    if (!code.isEmpty()) {
        // Server requests answer through the event loop of the thread that sends them.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [code] {
                if (HttpRequest::DefaultHttpInterceptor *request =
                        MainClientV2::instance()->deleteRecord(code)) {
                    request
                        ->success([](const HttpRequest::Response &response) {
                            QLOG_DEBUG() << "语言记录删除成功: " << response.msg;
                        })
                        ->fail(
                            [](const HttpRequest::Response &, int) { QLOG_DEBUG() << "语言记录删除失败"; });
                }
            },
            Qt::QueuedConnection);
    }
    return result.success(QStringLiteral("操作成功"));
}

RestfulResult updateRecord(Items *items)
{
    RestfulResult result(QStringLiteral("record/updateRecord"));
    if (!hasItem(items, "timestamp"))
        return noParameters(result);
    const qint64 createTime = timestampOf(items);
    const auto change = [items](RecordDataVO &row) {
        const std::pair<const char *, QString RecordDataVO::*> fields[] = {
            {"title", &RecordDataVO::title},
            {"attendees", &RecordDataVO::attendees},
            {"summary", &RecordDataVO::summary},
            {"content", &RecordDataVO::content}};
        QStringList columns;
        for (const auto &field : fields) {
            const QString name = QLatin1String(field.first);
            if (!items->contains(name))
                continue;
            row.*field.second = items->value(name).toString();
            columns << name;
        }
        return columns;
    };
    bool found = false;
    RecordDataVO row;
    if (QxDbClient::getInstance()->changeByCreateTime(createTime, change, &found, &row).isValid())
        return dbFailed(result);
    if (!found)
        return result.success(QStringLiteral("操作成功"));
    ServerRecordQueue::whenFree(createTime, QCoreApplication::instance(),
                                [createTime](ServerRecordQueue::TurnPtr turn) { sendRow(createTime, turn); });
    return result.success(QStringLiteral("操作成功"));
}

RestfulResult setDeleteFlag(const QString &method, Items *items, int flag)
{
    RestfulResult result(method);
    if (!hasItem(items, "timestamp"))
        return noParameters(result);
    const QSqlError error =
        QxDbClient::getInstance()->changeByCreateTime(timestampOf(items), [flag](RecordDataVO &row) {
            row.deleteFlag = flag;
            return QStringList{QStringLiteral("deleteFlag")};
        });
    if (error.isValid())
        return dbFailed(result);
    return result.success(QStringLiteral("操作成功"));
}

RestfulResult changeMeetingStatus(Items *items)
{
    RestfulResult result(QStringLiteral("record/changeMeetingStatus"));
    if (!hasItem(items, "status"))
        return noParameters(result);
    const QString status = items->value(QStringLiteral("status")).toString();
    DeviceContext *context = nullptr;
    {
        QMutexLocker lock(&RunEnv::registryMutex);
        context = RunEnv::currentDevice;
    }
    if (status == QLatin1String("0")) {
        if (context && context->functionImpl) {
            const bool noTranslation = context->setting && context->setting->double_subtitle_ui_trans_disable;
            context->functionImpl->invokeFunction(
                KA_Chat, KelvarinFunctionFlags(noTranslation ? 0x251 : 0x271), QStringLiteral("start chat"));
        }
    } else if (status == QLatin1String("2")) {
        if (context && context->functionImpl)
            context->functionImpl->invokeFunction(KA_Chat, KelvarinFunctionFlags(0x202),
                                                  QStringLiteral("stop chat"));
    } else if (status == QLatin1String("3") || status == QLatin1String("4")) {
        if (context && context->speakerFunc) {
            MeetingHelper *helper = context->speakerFunc->meetingHelper();
            // The summary states belong to a saved meeting: a running one keeps its state, so
            // that its stop still ends it.
            if (helper->isMeetingActive())
                QLOG_WARN() << "Meeting page state" << status << "ignored: a meeting is running";
            else
                helper->setState(status.toInt());
        }
    } else {
        QLOG_DEBUG() << "无效的参数值：" << status;
    }
    return result.success(QStringLiteral("操作成功"));
}

RestfulResult getMicDevices()
{
    RestfulResult result(QStringLiteral("record/getMicDevices"));
    QStringList names = OsHelperWin::getInstance()->getAudioInputDevices();
    names.removeDuplicates();
    if (Handle_Device::currentDevice().rawdata)
        names << MicrophoneNames::proModel();
    QJsonArray devices;
    for (const QString &name : qAsConst(names))
        devices.append(QJsonObject{{QStringLiteral("id"), name}, {QStringLiteral("name"), name}});
    return result.success(QStringLiteral("操作成功"), compactText({{QStringLiteral("devices"), devices}}));
}

Handle_Record handleRecord;

} // namespace handlerecord

Handle_Record::Handle_Record()
{
    IDistributor *registry = IDistributor::instance();
    const auto add = [registry](const char *name, const char *description, DistributorHandler handler,
                                bool synchronous = false) {
        registry->registerMethod(QLatin1String(name), QString::fromUtf8(description), std::move(handler),
                                 synchronous);
    };
    using handlerecord::Items;
    add("record/getRecordList", "录音列表",
        [](QList<QVariant> *, Items *items) { return handlerecord::getRecordList(items); });
    add("record/retryUploadRecord", "重传记录",
        [](QList<QVariant> *, Items *items) { return handlerecord::retryUploadRecord(items); });
    add("record/purgeRecord", "记录彻底删除",
        [](QList<QVariant> *, Items *items) { return handlerecord::purgeRecord(items); });
    add(
        "record/updateRecord", "记录修改",
        [](QList<QVariant> *, Items *items) { return handlerecord::updateRecord(items); }, true);
    add("record/deleteRecord", "删除记录", [](QList<QVariant> *, Items *items) {
        return handlerecord::setDeleteFlag(QStringLiteral("record/deleteRecord"), items, 1);
    });
    add("record/recoveryRecord", "恢复记录", [](QList<QVariant> *, Items *items) {
        return handlerecord::setDeleteFlag(QStringLiteral("record/recoveryRecord"), items, 0);
    });
    add(
        "record/changeMeetingStatus", "开始录音 / 结束录音 / 开始生成摘要 / 结束生成摘要",
        [](QList<QVariant> *, Items *items) { return handlerecord::changeMeetingStatus(items); }, true);
    add("record/getMicDevices", "获取麦克风列表",
        [](QList<QVariant> *, Items *) { return handlerecord::getMicDevices(); });
}

QString Handle_Record::readableContent(const QString &content)
{
    const QJsonDocument document = QJsonDocument::fromJson(content.toUtf8());
    if (!document.isArray())
        return content;
    QString text;
    for (const QJsonValue &element : document.array())
        text += element.toObject().value(QStringLiteral("text")).toVariant().toString() + QLatin1Char(' ');
    return text;
}

QString Handle_Record::fileUrl(const QString &path)
{
    return path.startsWith(QLatin1Char('/')) ? QStringLiteral("file://") + path
                                             : QStringLiteral("file:///") + path;
}

QJsonObject Handle_Record::listItem(const RecordDataVO &row)
{
    return {{QStringLiteral("id"), row.code},
            {QStringLiteral("timestamp"), double(row.createTime)},
            {QStringLiteral("title"), row.title},
            {QStringLiteral("attendees"), row.attendees},
            {QStringLiteral("summary"), row.summary},
            {QStringLiteral("duration"), row.duration},
            {QStringLiteral("content"), readableContent(row.content)},
            {QStringLiteral("osspath"), fileUrl(row.filePath)},
            {QStringLiteral("status"), row.status == 1 ? QStringLiteral("1") : QStringLiteral("2")},
            {QStringLiteral("deleteFlag"), row.deleteFlag}};
}

int Handle_Record::serverTimeoutMs()
{
    bool ok = false;
    const int ms = Configurations::get()->value(QStringLiteral("/Setting/RecordServerTimeoutMs")).toInt(&ok);
    return ok && ms > 0 ? ms : defaultServerTimeoutMs;
}

QString Handle_Record::dbFailureMessage()
{
    return QStringLiteral("数据库错误");
}

QString Handle_Record::serverRecordId(const QByteArray &body)
{
    const QJsonValue value = QJsonDocument::fromJson(body)
                                 .object()
                                 .value(QStringLiteral("datas"))
                                 .toObject()
                                 .value(QStringLiteral("id"));
    return value.isString() || value.isDouble() ? value.toVariant().toString() : QString();
}

QString Handle_Record::postRecord(const QByteArray &body, const QString &token)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(
        QUrl(AppHelper::getApiBaseUrl() + QStringLiteral("api-product/irecordShare/editiorSaveRecord")));
    request.setRawHeader("Authorization", token.toUtf8());
    request.setRawHeader("content-type", "application/json");
    QNetworkReply *reply = manager.post(request, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(serverTimeoutMs(), reply, &QNetworkReply::abort);
    if (!reply->isFinished())
        loop.exec();
    QString id;
    if (reply->error() == QNetworkReply::NoError)
        id = serverRecordId(reply->readAll());
    else
        QLOG_WARN() << "record upload to the server failed:" << HttpRedaction::error(reply);
    reply->deleteLater();
    return id;
}
