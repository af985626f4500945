#pragma once

#include "browser/CefQuery.h"
#include "logic/businessLogic/cefProxy/BridgeOriginPolicy.h"

#include <QHash>
#include <QMap>
#include <QMetaMethod>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <optional>

// The pages' way to native code: turns a query ("/area/name?key=value&…") into a method and its
// items, runs the registered method (IDistributor) and answers with the JSON text of its result.
// Lives on the GUI thread; every answer is given there.
class CefProxy : public QObject
{
    Q_OBJECT
public:
    using Answer = std::function<void(bool success, const QString &response, int error)>;

    // A query split into its method path and items (the last occurrence of a key wins).
    struct ParsedQuery
    {
        QString method;
        QMap<QString, QVariant> items;
    };

    static CefProxy *instance();

    // Answers the query of the page at origin exactly once through answer, on the GUI thread: at
    // once for a refused, empty or unknown request and for a synchronous method, later for the
    // others. Call on the GUI thread.
    void dispatchQuery(const QUrl &origin, const QString &request, Answer answer);

    // The request text without one leading "/": the method up to the first "?", the items after
    // it as QueryItems::parse reads them (as the REST server reads its queries).
    static ParsedQuery parseQuery(const QString &request);

    // The pages allowed to ask; read from the settings on first use unless set.
    void setOriginPolicy(const BridgeOriginPolicy &policy);
    const BridgeOriginPolicy &originPolicy();

public slots:
    // A page's method call: no method is of that kind, so it is logged and not answered.
    void onMethodProxy(int browserId, qint64 frameId, const QString &method, const QVariantList &arguments);
    // A page's query from a view (the sender), answered through the view's
    // responseQCefQuery(CefQuery) while the view lives.
    void onQCefQueryProxy(int browserId, qint64 frameId, const CefQuery &query);

private:
    CefProxy() = default;
    std::optional<BridgeOriginPolicy> m_policy;
    QHash<const QMetaObject *, QMetaMethod> m_responders;
};
