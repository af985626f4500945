#include "logic/businessLogic/cefProxy/Handle_Everything.h"

#include "QsLog.h"
#include "RunEnv.h"
#include "SearchResult.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "logic/businessLogic/cefProxy/RestfulResult.h"
#include "util/AppHelper.h"
#include "util/EverythingHelper.h"

#include <QJsonArray>
#include <QMutexLocker>
#include <QPointer>
#include <QSemaphore>

#include <atomic>
#include <memory>

namespace HandleEverythingImpl {

std::atomic_int openTabTimeout{5000};

using Items = QMap<QString, QVariant>;

RestfulResult search(const Items *items)
{
    RestfulResult result(QStringLiteral("everything/search"));
    if (!items || !items->contains(QStringLiteral("keyword")) || !items->contains(QStringLiteral("type")))
        return result.error(1, QStringLiteral("没有keyword字段 或者 type字段"));
    const int type = items->value(QStringLiteral("type")).toInt();
    const QString keyword = items->value(QStringLiteral("keyword")).toString();
    const uint pageIndex =
        items->contains(QStringLiteral("pageIndex")) ? items->value(QStringLiteral("pageIndex")).toUInt() : 0;
    uint pageRecordsCnt = items->contains(QStringLiteral("pageRecordsCnt"))
                              ? items->value(QStringLiteral("pageRecordsCnt")).toUInt()
                              : 10;
    if (pageRecordsCnt == 0)
        pageRecordsCnt = 10000;
    if (keyword.isEmpty() || type < 1)
        return result.error(1, QStringLiteral("keyword字段 或者 type字段 参数错误"));
    QLOG_DEBUG() << "begin 超级搜索 -keyword " << keyword << " ,type = " << type;
    QList<SearchResult> hits;
    // Counts past the int range give no hits rather than a wrapped page.
    if (EverythingHelper *helper = EverythingHelper::instance();
        helper && pageIndex <= INT_MAX && pageRecordsCnt <= INT_MAX)
        hits = helper->search(int(pageIndex), keyword, type, int(pageRecordsCnt));
    QLOG_DEBUG() << "end  超级搜索 -keyword " << keyword << " ,type = " << type;
    QJsonArray array;
    for (const SearchResult &hit : qAsConst(hits))
        array.append(Handle_Everything::hitObject(hit, type));
    const QJsonObject object{{QStringLiteral("searchDataCount"), array.size()},
                             {QStringLiteral("searchDataType"), QString::number(type)},
                             {QStringLiteral("searchDataArray"), array}};
    return result.success(QStringLiteral("超级搜索执行成功"), object);
}

RestfulResult openAiTabWeb(const Items *items)
{
    RestfulResult result(QStringLiteral("everything/openAiTabWeb"));
    if (!items || !items->contains(QStringLiteral("tabName")))
        return result.error(1, QStringLiteral("没有tabName字段"));
    const QString tabName = items->value(QStringLiteral("tabName")).toString();
    const QPointer<QObject> window = AppHelper::getInstance()->mainWindowObject();
    {
        QMutexLocker lock(&RunEnv::registryMutex);
        if (!RunEnv::currentDevice)
            return result.error(1, QStringLiteral("context为空,当前未接入设备"));
    }
    const QString failed = QStringLiteral("打开tab栏item项失败");
    if (!window) {
        QLOG_DEBUG() << failed;
        return result.error(1, failed);
    }
    // Shared with the queued call, which may run after this worker gave up waiting.
    struct Call
    {
        QSemaphore done;
        std::atomic_bool invoked{false};
    };
    const auto call = std::make_shared<Call>();
    const bool posted = QMetaObject::invokeMethod(
        window.data(),
        [window, tabName, call] {
            if (window)
                call->invoked = QMetaObject::invokeMethod(window.data(), "selectViewByTabName",
                                                          Qt::DirectConnection, Q_ARG(QString, tabName));
            call->done.release();
        },
        Qt::QueuedConnection);
    if (!posted || !call->done.tryAcquire(1, openTabTimeout.load()) || !call->invoked) {
        QLOG_DEBUG() << failed;
        return result.error(1, failed);
    }
    return result.success(QStringLiteral("打开tab栏item项成功"), QJsonObject());
}

} // namespace HandleEverythingImpl

namespace {
Handle_Everything handleEverything;
} // namespace

Handle_Everything::Handle_Everything()
{
    IDistributor *registry = IDistributor::instance();
    registry->registerMethod(
        QStringLiteral("everything/search"), QStringLiteral("超级搜索"),
        [](QList<QVariant> *, QMap<QString, QVariant> *items) { return HandleEverythingImpl::search(items); },
        false);
    registry->registerMethod(
        QStringLiteral("everything/openAiTabWeb"), QStringLiteral("超级搜索"),
        [](QList<QVariant> *, QMap<QString, QVariant> *items) {
            return HandleEverythingImpl::openAiTabWeb(items);
        },
        false);
}

QJsonObject Handle_Everything::hitObject(const SearchResult &hit, int type)
{
    if (type == 1) {
        return QJsonObject{{QStringLiteral("fileName"), hit.appName},
                           {QStringLiteral("checked"), hit.checked},
                           {QStringLiteral("icon"), hit.icon},
                           {QStringLiteral("iconPath"), hit.iconPath}};
    }
    return QJsonObject{
        {QStringLiteral("fileName"), hit.fileName},
        {QStringLiteral("path"), hit.path},
        {QStringLiteral("fullPath"), hit.fullPath},
        {QStringLiteral("size"), EverythingHelper::formatFileSize(hit.size)},
        {QStringLiteral("lastModified"), hit.lastModified.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
        {QStringLiteral("isFile"), hit.isFile},
        {QStringLiteral("isFolder"), hit.isFolder}};
}

int Handle_Everything::openTabTimeoutMs()
{
    return HandleEverythingImpl::openTabTimeout.load();
}

void Handle_Everything::setOpenTabTimeoutMs(int milliseconds)
{
    HandleEverythingImpl::openTabTimeout = milliseconds;
}
