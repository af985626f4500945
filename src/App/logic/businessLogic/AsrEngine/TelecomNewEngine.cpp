#include "logic/businessLogic/AsrEngine/TelecomNewEngine.h"

#include "QsLog.h"
#include "util/TeleagiAuth.h"
#include "util/XFRequestSigner.h"

#include <QMutexLocker>
#include <QNetworkRequest>
#include <QUrl>
#include <QWebSocket>

namespace {
TelecomEngine::Variant telecomNewVariant()
{
    TelecomEngine::Variant v;
    v.name = QStringLiteral("TelecomNewEngine");
    v.inverseTextNormalization = false;
    v.startsOnConnect = true;
    v.codes = {{101, QStringLiteral("成功开始语音识别")},
               {4002, QStringLiteral("商务，增加并发")},
               {10000, QStringLiteral("执行下一步操作")},
               {10001, QStringLiteral("查看请求的url body格式是否正确，参考接口文档")},
               {10002, QStringLiteral("检查客户端发送的请求，通常是因为没有发送开始识别请求")},
               {10003, QStringLiteral("检查接口文档，补全入参")},
               {10004, QStringLiteral("检查客户端发送的请求，通常是因为重复发送开始识别请求")},
               {10005, QStringLiteral("引擎超并发")},
               {10006, QStringLiteral("10006")}};
    v.refusals = {4002, 10001, 10002, 10003, 10004, 10005, 10006};
    return v;
}
} // namespace

TelecomNewEngine::TelecomNewEngine(const QString &url, const QString &appId, const QString &appKey,
                                   QObject *parent)
    : TelecomEngine(url, appId, appKey, QString(), Engines::TELECOMNEW_ASR, telecomNewVariant(), parent)
{}

QString TelecomNewEngine::displayName()
{
    return QStringLiteral("电信TelecomNewEngine,") + m_appId;
}

void TelecomNewEngine::connectIdentifyServer()
{
    QMutexLocker lock(&m_connectMutex);
    setModuleAction(ToStart);
    // The entry's URL as it is: no query, no change of scheme.
    const QUrl url(m_url, QUrl::TolerantMode);
    const QString path = url.path(QUrl::FullyDecoded);
    m_authorization = TeleagiAuth::instance()->authorizeAsr(m_appId, m_appKey, path);
    QNetworkRequest request(url);
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("X-APP-ID", m_appId.toUtf8());
    request.setRawHeader("Authorization", m_authorization.toUtf8());
    QLOG_DEBUG() << "识别服务正在打开连接:" << path;
    m_socket->open(request);
}

void TelecomNewEngine::handleMessage(const TelecomFrames::Message &m)
{
    if (m.code == 4002) {
        QLOG_WARN() << "并发超限!";
        reportRefusal(m.code);
        return;
    }
    if (m.code == 10000) {
        // No readiness condition; res_status 4 is intermediate like every value but 3.
        if (m.hasData)
            deliver(m.text, m.resStatus == 3);
        return;
    }
    if (m_codeMessages.contains(m.code))
        QLOG_DEBUG() << "TelecomNewEngine code: " << m.code
                     << "  ,code_val: " << m_codeMessages.value(m.code);
    if (m_variant.refusals.contains(m.code))
        reportRefusal(m.code);
}

void TelecomNewEngine::logErrorDetails(const QString &message, QAbstractSocket::SocketError error)
{
    QLOG_ERROR() << "TelecomNewEngine连接错误: " << message;
    QLOG_ERROR() << "错误代码: " << socketErrorName(error);
    QLOG_ERROR() << "服务器URL: " << XFRequestSigner::urlForLog(m_url);
    QLOG_ERROR() << "当前状态: " << socketStateName(m_socket->state());
    QLOG_ERROR() << "当前动作: " << moduleActionName(moduleAction());
    if (!m_socket->errorString().isEmpty())
        QLOG_ERROR() << "WebSocket错误详情: " << socketErrorDetail(m_socket);
}
