#include "browser/webengine/BridgeChannel.h"

#include "QsLog.h"
#include "form/webview/CefViewWidget.h"
#include "logic/businessLogic/cefProxy/BridgeOriginPolicy.h"
#include "logic/businessLogic/cefProxy/CefProxy.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QWebEnginePage>
#include <QWebEngineScript>

namespace {

// %1 the object name, %2 the view's secret, %3 qwebchannel.js. Calls made before the channel is
// up wait for it. Each document draws its own identity and keeps its address as it was created
// (its origin does not change); queries carry both, and an answer runs only in that document.
const char *const bridgeScript = R"JS(
(function () {
  var name = '%1', secret = '%2';
  if (window[name]) return;
%3
  var words = new Uint32Array(4);
  crypto.getRandomValues(words);
  var doc = '', address = String(location.href);
  for (var i = 0; i < words.length; ++i) doc += ('0000000' + words[i].toString(16)).slice(-8);
  var bridge = null, waiting = [], pending = {}, nextId = 1;
  function whenReady(f) { if (bridge) f(); else waiting.push(f); }
  function open() {
    if (!(window.qt && qt.webChannelTransport)) { setTimeout(open, 5); return; }
    new QWebChannel(qt.webChannelTransport, function (channel) {
      bridge = channel.objects[name];
      var run = waiting; waiting = [];
      run.forEach(function (f) { f(); });
    });
  }
  Object.defineProperty(window, '__' + name + 'Doc', { value: doc });
  Object.defineProperty(window, '__' + name + 'Answer', { value: function (id, success, response, error) {
    var p = pending[id];
    if (!p) return;
    delete pending[id];
    try {
      if (success) { if (typeof p.onSuccess === 'function') p.onSuccess(response); }
      else if (typeof p.onFailure === 'function') p.onFailure(error, response);
    } catch (e) { console.error(e); }
  } });
  var api = {
    cefQuery: function (q) {
      var id = nextId++;
      pending[id] = { onSuccess: q && q.onSuccess, onFailure: q && q.onFailure };
      var request = q && q.request !== undefined ? String(q.request) : '';
      whenReady(function () { bridge.request = [id, request, secret, address, doc]; });
      return id;
    },
    invokeMethod: function (method) {
      var args = Array.prototype.slice.call(arguments, 1);
      whenReady(function () { bridge.invokeMethod(String(method), args); });
    }
  };
  Object.defineProperty(window, name, { value: Object.freeze(api) });
  open();
})();
)JS";

// Runs the answer only when the page still shows the document that asked, checked in the same
// script so that no other document sees the answer; true when it ran. A plain call: the page may
// have replaced Function.prototype.apply and call.
const char *const answerScript =
    R"JS((function () { if (window['__%1Doc'] !== '%2') return false; window['__%1Answer'](%3); return true; })())JS";

bool isDocumentIdentity(const QString &text)
{
    if (text.size() != 32)
        return false;
    for (const QChar c : text) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
              (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    }
    return true;
}

QString channelLibrary()
{
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!file.open(QIODevice::ReadOnly)) {
        QLOG_ERROR() << "qwebchannel.js is missing: pages get no bridge";
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}

// One secret for the run: the engine may hand a new page's main frame the scripts of an earlier
// view, so a secret per view would not hold.
const QString &runSecret()
{
    static const QString secret = [] {
        QString text;
        for (int i = 0; i < 4; ++i)
            text += QString::number(QRandomGenerator::system()->generate64(), 16)
                        .rightJustified(16, QLatin1Char('0'));
        return text;
    }();
    return secret;
}

} // namespace

BridgeChannel::BridgeChannel(CefViewWidget *view, const QString &objectName)
    : QObject(view), m_view(view), m_name(objectName), m_secret(runSecret())
{
    connect(view, &CefViewWidget::queryResponse, this, &BridgeChannel::deliver);
}

QWebEngineScript BridgeChannel::script() const
{
    static const QString library = channelLibrary();
    QWebEngineScript script;
    script.setName(QStringLiteral("kelvarin-bridge"));
    script.setSourceCode(QString::fromUtf8(bridgeScript).arg(m_name, m_secret, library));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    return script;
}

void BridgeChannel::connectProxy(CefViewWidget *view)
{
    QObject::connect(view, &CefViewWidget::cefQueryRequest, CefProxy::instance(), &CefProxy::onQCefQueryProxy,
                     Qt::UniqueConnection);
    QObject::connect(view, &CefViewWidget::invokeMethod, CefProxy::instance(), &CefProxy::onMethodProxy,
                     Qt::UniqueConnection);
}

void BridgeChannel::disconnectProxy(CefViewWidget *view)
{
    QObject::disconnect(view, &CefViewWidget::cefQueryRequest, CefProxy::instance(),
                        &CefProxy::onQCefQueryProxy);
    QObject::disconnect(view, &CefViewWidget::invokeMethod, CefProxy::instance(), &CefProxy::onMethodProxy);
}

void BridgeChannel::query(int id, const QString &request, const QString &secret, const QString &frameAddress,
                          const QString &document)
{
    CefQuery query(request, id);
    if (secret != m_secret || !isDocumentIdentity(document)) {
        // Not the main frame's script: some other frame speaks to the channel directly.
        QLOG_WARN().noquote()
            << QStringLiteral("Bridge query refused - origin %1 (not the page's main frame) - method %2")
                   .arg(BridgeOriginPolicy::originText(QUrl(frameAddress)),
                        CefProxy::parseQuery(request).method);
        query.setResponseResult(false, QStringLiteral("Origin is not allowed"), 1);
        m_view->responseQCefQuery(query);
        return;
    }
    // Judged by the document that asked, not by the one shown when the query arrives; a page
    // shown that is refused is refused whatever address its query claims.
    const QUrl shown = m_view->page() ? m_view->page()->url() : QUrl();
    const QUrl sender(frameAddress);
    query.setOrigin(CefProxy::instance()->originPolicy().allows(shown) ? sender : shown);
    query.setDocument(document);
    emit m_view->cefQueryRequest(0, 0, query);
}

void BridgeChannel::setRequest(const QVariantList &query)
{
    this->query(query.value(0).toInt(), query.value(1).toString(), query.value(2).toString(),
                query.value(3).toString(), query.value(4).toString());
}

void BridgeChannel::invokeMethod(const QString &method, const QVariantList &arguments)
{
    emit m_view->invokeMethod(0, 0, method, arguments);
}

void BridgeChannel::deliver(const CefQuery &query)
{
    if (!m_view->page())
        return;
    const QJsonArray arguments{query.id(), query.isSuccess(), query.response(), query.error()};
    const QString list = QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact));
    const QString script =
        QString::fromUtf8(answerScript).arg(m_name, query.document(), list.mid(1).chopped(1));
    const QString method = CefProxy::parseQuery(query.request()).method;
    const QUrl origin = query.origin();
    m_view->page()->runJavaScript(script, [method, origin](const QVariant &ran) {
        if (!ran.toBool())
            QLOG_WARN().noquote() << QStringLiteral(
                                         "Bridge answer dropped - the page of origin %1 that asked "
                                         "is gone - method %2")
                                         .arg(BridgeOriginPolicy::originText(origin), method);
    });
}
