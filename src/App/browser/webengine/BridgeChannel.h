#pragma once

#include "browser/CefQuery.h"

#include <QObject>
#include <QString>
#include <QVariantList>

class CefViewWidget;
class QWebEngineScript;

// The page-facing half of the bridge for one view, published on the view's QWebChannel under the
// configured bridge object name. The channel lives in a script world of its own (worldId()), out
// of page scripts' reach; the page's world gets
//   <name>.cefQuery({request, onSuccess(response), onFailure(errorCode, errorMessage)})
//   <name>.invokeMethod(method, ...arguments)
// which hand their calls to the channel's end. Queries carry a secret of this run that only that
// end knows: a query from anything else is refused here. A query is judged by the page the view
// shows; one from a document of another origin is refused. Answers go to the main frame only,
// and only to the document that asked: one that is gone by then is dropped with a log line.
class BridgeChannel : public QObject
{
    Q_OBJECT
public:
    explicit BridgeChannel(CefViewWidget *view, const QString &objectName);

    // The scripts to insert into the view's page (document creation, main frame only): the
    // channel's end, in worldId(), and the page's side, in the page's world.
    QWebEngineScript script() const;
    QWebEngineScript pageScript() const;
    // The script world the view's channel is published in.
    static quint32 worldId();

    // Connects the view's query and method-call signals to the process-wide CefProxy, or cuts them.
    static void connectProxy(CefViewWidget *view);
    static void disconnectProxy(CefViewWidget *view);

    // The channel's end sends its queries here, [id, request, secret, frameAddress, document]. An
    // answer given within the call comes back as the call's reply, [document, id, success,
    // response, error], so that it costs no message of its own; otherwise the reply is empty and
    // the answer follows when it is ready (answered).
    Q_INVOKABLE QVariantList ask(const QVariantList &query);

public slots:
    // document: the asking document's identity; frameAddress: its address when it was created.
    void query(int id, const QString &request, const QString &secret, const QString &frameAddress,
               const QString &document);
    void invokeMethod(const QString &method, const QVariantList &arguments);

signals:
    // A later answer, shaped as ask()'s reply, for the channel's end of the document that asked.
    void answered(const QVariantList &answer);

private:
    // The query that ask() is handing on, and its answer once given.
    struct Asking
    {
        int id = 0;
        QString document;
        bool answered = false;
        CefQuery answer;
    };

    void deliver(const CefQuery &query);

    CefViewWidget *m_view;
    QString m_name;
    QString m_secret;
    Asking *m_asking = nullptr;
    // The document that asked last through ask(), while the page has not moved since.
    QString m_document;
};
