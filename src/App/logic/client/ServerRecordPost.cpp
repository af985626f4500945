#include "logic/client/ServerRecordPost.h"

#include "QsLog.h"
#include "logic/client/MainClientV2.h"
#include "orm/data/AudioRecordVO.h"
#include "orm/http/HttpRedaction.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <memory>

QString ServerRecordPost::refusalText(const HttpRequest::Response &response)
{
    return QStringLiteral(" status : %1; msg : %2; rc : %3; data: %4 bytes ")
        .arg(response.status)
        .arg(HttpRedaction::message(response.msg), HttpRedaction::message(response.rc))
        .arg(response.data.size());
}

ServerRecordPost::Answer ServerRecordPost::send(const QVariantMap &record, const QString &token, int limitMs,
                                                const PendingSaves::SavePtr &save)
{
    // Filled by the handlers, which may run after the wait has ended (limit or cancellation).
    auto answer = std::make_shared<Answer>();
    QEventLoop loop;
    QPointer<QEventLoop> waiting(&loop);
    auto *request = MainClientV2::uploadRecordWithToken(record, token);
    if (!request) {
        QLOG_WARN() << QStringLiteral("录音记录上传服务器端失败") + refusalText(HttpRequest::Response());
        return *answer;
    }
    answer->sent = true;
    request
        ->success([answer, waiting](const HttpRequest::Response &, const AudioRecordVO &result) {
            QLOG_DEBUG() << "AudioRecordVO: " << result.toJson(false).size() << "bytes";
            answer->received = answer->saved = true;
            answer->id = result.id;
            if (waiting)
                waiting->quit();
        })
        ->fail([answer, waiting](const HttpRequest::Response &response, int) {
            answer->received = true;
            QLOG_WARN() << QStringLiteral("录音记录上传服务器端失败") + refusalText(response);
            if (waiting)
                waiting->quit();
        });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(limitMs);
    {
        PendingSaves::CancelHook hook(
            save, [&loop] { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); });
        if (!answer->received && !PendingSaves::cancelled(save))
            loop.exec();
    }
    return *answer;
}
