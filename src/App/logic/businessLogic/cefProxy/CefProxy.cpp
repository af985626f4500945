#include "logic/businessLogic/cefProxy/CefProxy.h"

#include "QsLog.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "util/QueryItems.h"

#include <QCoreApplication>
#include <QPointer>
#include <QStringList>
#include <QThread>
#include <QUrl>

namespace {

QString itemNames(const QMap<QString, QVariant> &items)
{
    return QStringList(items.keys()).join(QLatin1Char(','));
}

} // namespace

CefProxy *CefProxy::instance()
{
    static CefProxy proxy;
    return &proxy;
}

CefProxy::ParsedQuery CefProxy::parseQuery(const QString &request)
{
    ParsedQuery parsed;
    const QString text = request.startsWith(QLatin1Char('/')) ? request.mid(1) : request;
    const int question = text.indexOf(QLatin1Char('?'));
    parsed.method = question < 0 ? text : text.left(question);
    if (question >= 0)
        parsed.items = QueryItems::parse(text.mid(question + 1).toUtf8());
    return parsed;
}

void CefProxy::setOriginPolicy(const BridgeOriginPolicy &policy)
{
    m_policy = policy;
}

const BridgeOriginPolicy &CefProxy::originPolicy()
{
    if (!m_policy)
        m_policy = BridgeOriginPolicy::fromConfigurations();
    return *m_policy;
}

void CefProxy::dispatchQuery(const QUrl &origin, const QString &request, Answer answer)
{
    const QString text = request.startsWith(QLatin1Char('/')) ? request.mid(1) : request;
    if (text.isEmpty()) {
        answer(false, QStringLiteral("没有有效的Request"), 1);
        return;
    }
    ParsedQuery parsed = parseQuery(request);

    if (!originPolicy().allowsMethod(origin, parsed.method)) {
        QLOG_WARN().noquote() << QStringLiteral("Bridge query refused - origin %1 - method %2")
                                     .arg(BridgeOriginPolicy::originText(origin), parsed.method);
        answer(false, QStringLiteral("Origin is not allowed"), 1);
        return;
    }

    const DistributorEntryPtr entry = IDistributor::instance()->find(DistributorKind::Query, parsed.method);
    if (!entry || !entry->handler) {
        QLOG_ERROR().noquote() << QStringLiteral("Method is not Found ") + parsed.method;
        answer(false, QStringLiteral("Method is not Found"), 1);
        return;
    }
    QLOG_TRACE().noquote() << QStringLiteral("handle 是否是主线程执行 - %1 - %2(%3)")
                                  .arg(entry->synchronous ? QStringLiteral("true") : QStringLiteral("false"),
                                       parsed.method, itemNames(parsed.items));

    // The answer leaves on the GUI thread, whichever thread ran the handler.
    QPointer<CefProxy> self(this);
    auto done = [self, request, answer = std::move(answer)](const RestfulResult &result) {
        RestfulResult answered = result;
        answered.request = request;
        const QString response = answered.toJsonString(true);
        const int code = answered.code;
        if (!self)
            return;
        if (QThread::currentThread() == self->thread()) {
            answer(true, response, code);
            return;
        }
        QMetaObject::invokeMethod(
            self, [answer, response, code]() { answer(true, response, code); }, Qt::QueuedConnection);
    };
    IDistributor::dispatch(entry, std::move(parsed.items), std::move(done));
}

void CefProxy::onMethodProxy(int, qint64, const QString &method, const QVariantList &)
{
    const DistributorEntryPtr entry = IDistributor::instance()->find(DistributorKind::Method, method);
    if (!entry || !entry->handler) {
        QLOG_ERROR().noquote() << QStringLiteral("Method is not Found ") + method.trimmed();
        return;
    }
    QLOG_ERROR().noquote() << QStringLiteral("Method calls are not served ") + method.trimmed();
}

void CefProxy::onQCefQueryProxy(int, qint64, const CefQuery &query)
{
    QObject *view = sender();
    if (!view)
        return;
    // The view's way to answer, looked up once per kind of view.
    const QMetaObject *kind = view->metaObject();
    auto found = m_responders.constFind(kind);
    if (found == m_responders.constEnd())
        found = m_responders.insert(kind, kind->method(kind->indexOfMethod("responseQCefQuery(CefQuery)")));
    const QMetaMethod respond = *found;
    if (!respond.isValid())
        return;
    QPointer<QObject> guard(view);
    dispatchQuery(query.origin(), query.request(),
                  [guard, query, respond](bool success, const QString &response, int error) {
                      if (!guard)
                          return;
                      CefQuery answered(query);
                      answered.setResponseResult(success, response, error);
                      respond.invoke(guard, Qt::DirectConnection, Q_ARG(CefQuery, answered));
                  });
}
