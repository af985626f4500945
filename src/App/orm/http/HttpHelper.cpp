#include "orm/http/HttpHelper.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "config/Configurations.h"
#include "orm/http/HttpClient.h"
#include "orm/http/HttpInterceptor.h"
#include "orm/http/HttpRedaction.h"
#include "util/JsonHelper.h"

#include <QJsonDocument>

#include <limits>

namespace HttpHelperDetail {

bool isChineseUi()
{
    const QString language = Configurations::get()->snapshot().language;
    // "cn" is the code older settings files hold; it is read as "zh" now.
    return language == QLatin1String("cn") || language == QLatin1String("zh");
}

} // namespace HttpHelperDetail

HttpHelper *HttpHelper::instance()
{
    static HttpHelper helper;
    return &helper;
}

bool HttpHelper::parseObject(HttpRequest::IHttpInterceptor *interceptor, const QByteArray &body,
                             QJsonValue &data, HttpRequest::Response &response) const
{
    const QJsonDocument doc = JsonHelper::Parse(body, false);
    if (!doc.isObject()) {
        QLOG_WARN() << "获取的回应不是Json字符串!";
        dumpRequest(interceptor, body);
        return false;
    }
    parseResponse(doc.object(), data, response);
    translateErrorMessage(interceptor, response);
    return true;
}

HttpRequest::Response HttpHelper::parseReply(HttpRequest::IHttpInterceptor *interceptor,
                                             const QByteArray &body) const
{
    QJsonValue data;
    HttpRequest::Response response;
    parseObject(interceptor, body, data, response);
    return response;
}

void HttpHelper::parseResponse(const QJsonObject &object, QJsonValue &data,
                               HttpRequest::Response &response) const
{
    const QJsonValue status = object.value(QLatin1String("status"));
    const double number = status.toDouble();
    // Range first: converting an out-of-range double to an integer is undefined.
    response.status = status.isDouble() && number >= std::numeric_limits<int>::min() &&
                              number <= std::numeric_limits<int>::max() && number == double(int(number))
                          ? int(number)
                          : 0;
    if (object.contains(QLatin1String("data"))) {
        response.msg = object.value(QLatin1String("msg")).toString();
        response.rc = object.value(QLatin1String("rc")).toString();
        data = object.value(QLatin1String("data"));
        response.data = data.toString();
    } else {
        response.msg = object.value(QLatin1String("resp_msg")).toString();
        response.rc = object.value(QLatin1String("resp_code")).toString();
        data = object.contains(QLatin1String("datas")) ? object.value(QLatin1String("datas")) : QJsonValue();
        response.data =
            data.isObject() ? QString::fromUtf8(QJsonDocument(data.toObject()).toJson()) : data.toString();
    }
}

void HttpHelper::translateErrorMessage(HttpRequest::IHttpInterceptor *interceptor,
                                       HttpRequest::Response &response) const
{
    if (HttpHelperDetail::isChineseUi())
        return;
    const int code = response.rc.toInt();
    if (code == 0)
        return;
    if (interceptor && interceptor->errorMessageHandler)
        response.msg = interceptor->errorMessageHandler(code);
    else
        response.msg = LangHelper::getUIString(QStringLiteral("cw"), QStringLiteral("错误"));
}

void HttpHelper::dumpRequest(HttpRequest::IHttpInterceptor *interceptor, const QByteArray &body) const
{
    QLOG_WARN() << "Requst Dump: ";
    if (interceptor && !interceptor->requestDump.isEmpty()) {
        QLOG_WARN() << qUtf8Printable(interceptor->requestDump);
    }
    if (interceptor && interceptor->confidential)
        QLOG_WARN() << "[Response]:" << body.size() << "bytes";
    else
        QLOG_WARN() << "[Response]:" << qUtf8Printable(HttpRedaction::body(QString::fromUtf8(body)));
}

void HttpHelper::setAuthorization(HttpClient *client) const
{
    client->header(QStringLiteral("Authorization"),
                   QStringLiteral("bearer %1").arg(Configurations::get()->snapshot().accessToken));
}

void HttpHelper::warnFailingCode()
{
    QLOG_WARN() << "rc返回为1";
}

void HttpHelper::warnNoData()
{
    QLOG_WARN() << "获取Data失败!";
}

void HttpHelper::warnNoArray()
{
    QLOG_WARN() << "获取数组失败!";
}
