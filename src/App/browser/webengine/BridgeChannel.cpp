#include "browser/webengine/BridgeChannel.h"

#include "QsLog.h"
#include "form/webview/CefViewWidget.h"
#include "logic/businessLogic/cefProxy/BridgeOriginPolicy.h"
#include "logic/businessLogic/cefProxy/CefProxy.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <utility>

namespace {

// The channel's end, run in the application's own world, where page scripts cannot reach: %1 the
// object name, %2 the run's secret, %3 qwebchannel.js. It keeps the secret, the document's
// identity and its address as it was created (its origin does not change), so that no page
// script can read or replace them, whatever globals the page changes. Queries reach it from the
// page's world as events; answers go back the same way, and run only in the document that asked.
const char *const bridgeScript = R"JS(
(function () {
  var name = '%1', secret = '%2';
  if (window['__' + name + 'Doc']) return;
%3
  var words = new Uint32Array(4);
  crypto.getRandomValues(words);
  var doc = '', address = String(location.href);
  for (var i = 0; i < words.length; ++i) doc += ('0000000' + words[i].toString(16)).slice(-8);
  var bridge = null, waiting = [];
  function whenReady(f) { if (bridge) f(); else waiting.push(f); }
  function open() {
    if (!(window.qt && qt.webChannelTransport)) { setTimeout(open, 5); return; }
    new QWebChannel(qt.webChannelTransport, function (channel) {
      bridge = channel.objects[name];
      bridge.answered.connect(take);
      var run = waiting; waiting = [];
      run.forEach(function (f) { f(); });
    });
  }
  function answer(id, success, response, error) {
    window.dispatchEvent(new CustomEvent(name + ':answer', { detail: [id, success, response, error] }));
  }
  // An answer of the channel, [document, id, success, response, error]: only this document's.
  function take(a) {
    if (Array.isArray(a) && a.length === 5 && a[0] === doc) answer(a[1], a[2], a[3], a[4]);
  }
  Object.defineProperty(window, '__' + name + 'Doc', { value: doc });
  Object.defineProperty(window, '__' + name + 'Answer', { value: answer });
  window.addEventListener(name + ':ask', function (e) {
    var d = e.detail;
    if (!Array.isArray(d)) return;
    if (d[0] === 'query') {
      var id = Number(d[1]), request = String(d[2]);
      whenReady(function () { bridge.ask([id, request, secret, address, doc], take); });
    } else if (d[0] === 'invoke') {
      var method = String(d[1]), args = Array.isArray(d[2]) ? d[2] : [];
      whenReady(function () { bridge.invokeMethod(method, args); });
    }
  }, true);
  open();
})();
)JS";

// The page's side, in its own world: <name>.cefQuery and <name>.invokeMethod hand their calls to
// the channel's end and keep the callbacks until the answer comes. It holds nothing secret.
const char *const pageSideScript = R"JS(
(function () {
  var name = '%1';
  if (window[name]) return;
  var pending = {}, nextId = 1;
  function ask(detail) { window.dispatchEvent(new CustomEvent(name + ':ask', { detail: detail })); }
  window.addEventListener(name + ':answer', function (e) {
    var d = e.detail;
    if (!Array.isArray(d)) return;
    var p = pending[d[0]];
    if (!p) return;
    delete pending[d[0]];
    try {
      if (d[1]) { if (typeof p.onSuccess === 'function') p.onSuccess(d[2]); }
      else if (typeof p.onFailure === 'function') p.onFailure(d[3], d[2]);
    } catch (err) { console.error(err); }
  }, true);
  var api = {
    cefQuery: function (q) {
      var id = nextId++;
      pending[id] = { onSuccess: q && q.onSuccess, onFailure: q && q.onFailure };
      ask(['query', id, q && q.request !== undefined ? String(q.request) : '']);
      return id;
    },
    invokeMethod: function (method) {
      ask(['invoke', String(method), Array.prototype.slice.call(arguments, 1)]);
    }
  };
  Object.defineProperty(window, name, { value: Object.freeze(api) });
})();
)JS";

// Runs the answer only when the page still shows the document that asked, checked in the same
// script (in the channel's world) so that no other document sees the answer; true when it ran.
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

// Same scheme, host and port; file pages also the same path (each file is an origin of its own).
bool sameOrigin(const QUrl &a, const QUrl &b)
{
    if (!a.isValid() || !b.isValid())
        return false;
    const QString scheme = a.scheme();
    if (scheme.compare(b.scheme(), Qt::CaseInsensitive) != 0 ||
        a.host().compare(b.host(), Qt::CaseInsensitive) != 0 || a.port() != b.port() ||
        a.userInfo() != b.userInfo())
        return false;
    if (scheme.compare(QLatin1String("file"), Qt::CaseInsensitive) == 0)
        return QDir::cleanPath(a.path()) == QDir::cleanPath(b.path());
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
    // Whatever the page does next may replace the document: answers go by script again, which
    // checks in the page which document is there.
    connect(view, &QWebEngineView::loadStarted, this, [this] { m_document.clear(); });
    connect(view, &QWebEngineView::urlChanged, this, [this] { m_document.clear(); });
}

QWebEngineScript BridgeChannel::script() const
{
    static const QString library = channelLibrary();
    QWebEngineScript script;
    script.setName(QStringLiteral("kelvarin-bridge-channel"));
    script.setSourceCode(QString::fromUtf8(bridgeScript).arg(m_name, m_secret, library));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(worldId());
    script.setRunsOnSubFrames(false);
    return script;
}

QWebEngineScript BridgeChannel::pageScript() const
{
    QWebEngineScript script;
    script.setName(QStringLiteral("kelvarin-bridge"));
    script.setSourceCode(QString::fromUtf8(pageSideScript).arg(m_name));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    return script;
}

quint32 BridgeChannel::worldId()
{
    return QWebEngineScript::ApplicationWorld;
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
    // Judged by the page the view shows, as the browser knows it: the asking document's address
    // only narrows (a file page's path). A query of another origin than the one shown (a document
    // gone by now) is refused.
    const QUrl shown = m_view->page() ? m_view->page()->url() : QUrl();
    const QUrl sender(frameAddress);
    if (!sameOrigin(shown, sender)) {
        QLOG_WARN().noquote() << QStringLiteral("Bridge query refused - origin %1 (not the page shown, %2) - "
                                                "method %3")
                                     .arg(BridgeOriginPolicy::originText(sender),
                                          BridgeOriginPolicy::originText(shown),
                                          CefProxy::parseQuery(request).method);
        query.setResponseResult(false, QStringLiteral("Origin is not allowed"), 1);
        m_view->responseQCefQuery(query);
        return;
    }
    query.setOrigin(sender);
    query.setDocument(document);
    if (m_asking && m_asking->document == document)
        m_document = document;
    emit m_view->cefQueryRequest(0, 0, query);
}

QVariantList BridgeChannel::ask(const QVariantList &query)
{
    Asking asking;
    asking.id = query.value(0).toInt();
    asking.document = query.value(4).toString();
    Asking *const outer = std::exchange(m_asking, &asking);
    this->query(asking.id, query.value(1).toString(), query.value(2).toString(), query.value(3).toString(),
                asking.document);
    m_asking = outer;
    if (!asking.answered)
        return {};
    const CefQuery &answer = asking.answer;
    return {answer.document(), answer.id(), answer.isSuccess(), answer.response(), answer.error()};
}

void BridgeChannel::invokeMethod(const QString &method, const QVariantList &arguments)
{
    emit m_view->invokeMethod(0, 0, method, arguments);
}

void BridgeChannel::deliver(const CefQuery &query)
{
    // The answer of the query ask() is handing on goes back as its reply, a later one as the
    // channel's signal while the page has not moved since the document asked, else by a script
    // that runs it only in that document. The channel's end takes a reply or a signal only in the
    // document that asked.
    if (m_asking && !m_asking->answered && query.id() == m_asking->id && !query.document().isEmpty() &&
        query.document() == m_asking->document) {
        m_asking->answered = true;
        m_asking->answer = query;
        return;
    }
    if (!query.document().isEmpty() && query.document() == m_document) {
        emit answered({query.document(), query.id(), query.isSuccess(), query.response(), query.error()});
        return;
    }
    if (!m_view->page())
        return;
    const QJsonArray arguments{query.id(), query.isSuccess(), query.response(), query.error()};
    const QString list = QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact));
    const QString script =
        QString::fromUtf8(answerScript).arg(m_name, query.document(), list.mid(1).chopped(1));
    const QString method = CefProxy::parseQuery(query.request()).method;
    const QUrl origin = query.origin();
    m_view->page()->runJavaScript(script, worldId(), [method, origin](const QVariant &ran) {
        if (!ran.toBool())
            QLOG_WARN().noquote() << QStringLiteral(
                                         "Bridge answer dropped - the page of origin %1 that asked "
                                         "is gone - method %2")
                                         .arg(BridgeOriginPolicy::originText(origin), method);
    });
}
