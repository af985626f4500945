#include "form/dialog/WebviewWidget.h"

#include "QsLog.h"
#include "RunEnv.h"
#include "browser/PageScript.h"
#include "device/DeviceContext.h"
#include "form/PageScripting.h"
#include "form/TabAddresses.h"

#include <QWebEnginePage>

namespace {

const char findInput[] =
    "var input = document.getElementById('aiInput') || document.getElementsByName('aiInput')[0] "
    "|| document.getElementsByTagName('textarea')[0];\n";

QString quoted(const QString &text)
{
    return PageScript::escape(text);
}

} // namespace

WebviewWidget::WebviewWidget(const QString &url, const CefSetting *setting, QWidget *parent)
    : CefViewWidget(url, parent)
{
    if (setting)
        m_setting = *setting;
}

WebviewWidget::WebviewWidget(const QString &url, const CefSetting *setting, DeviceTab tab, QWidget *parent)
    : CefViewWidget(url, parent), m_mark(tab.mark), m_tab(std::move(tab))
{
    if (setting)
        m_setting = *setting;
}

void WebviewWidget::setTab(DeviceTab tab)
{
    m_tab = std::move(tab);
    m_mark = m_tab.mark;
}

QString WebviewWidget::inputFillingScript(const QString &text)
{
    return QStringLiteral("(function () {\n") + QLatin1String(findInput) +
           QStringLiteral("if (input) { input.value = '%1'; input.placeholder = ''; }\n})();")
               .arg(quoted(text));
}

QString WebviewWidget::inputFocusingScript()
{
    return QStringLiteral("(function () {\n") + QLatin1String(findInput) +
           QStringLiteral("if (input) input.focus();\n})();");
}

QString WebviewWidget::sendButtonScript()
{
    return QStringLiteral(
        "(function () {\nvar button = document.getElementById('aiPostButton') || "
        "document.getElementsByName('aiPostButton')[0];\nif (button) button.click();\n})();");
}

bool WebviewWidget::aiConfigure(const QString &first, const QString &second, const QString &third,
                                const QUrl &judged)
{
    const QString script = QStringLiteral("\n        aiConfigure(true,'%1','%2', '%3');\n    ")
                               .arg(quoted(first), quoted(second), quoted(third));
    QLOG_DEBUG() << "aiConfigure" << script;
    return runJsFor(judged, script);
}

bool WebviewWidget::deviceAuth(const QString &info, const QString &sign, const QUrl &judged)
{
    const QString script = QStringLiteral("const { sendDeviceInfo } = window;\nsendDeviceInfo('%1', '%2');")
                               .arg(quoted(info), quoted(sign));
    QLOG_DEBUG() << "deviceAuth: script of" << script.size() << "characters";
    return runJsFor(judged, script);
}

bool WebviewWidget::setStorage(const QString &key, const QString &value, const QUrl &judged)
{
    return runJsFor(judged,
                    QStringLiteral("localStorage.setItem('%1', '%2');").arg(quoted(key), quoted(value)));
}

bool WebviewWidget::setToken(DeviceContext *context, const QUrl &judged)
{
    if (!context)
        return false;
    if (context->deviceToken.load().isEmpty()) {
        QLOG_ERROR() << "Failed to set cef token: token doesn't exists!";
        return false;
    }
    return setStorage(QLatin1String(tokenStorageKey), context->deviceToken.load(), judged);
}

QUrl WebviewWidget::ownHostDocument(const QString &ownAddress) const
{
    const QUrl document = page() ? page()->url() : QUrl();
    const QString own =
        ownAddress.isEmpty()
            ? TabAddresses::resolve(m_tab.url, TabAddresses::currentInputs(RunEnv::currentDevice))
            : ownAddress;
    return PageScripting::onTabHost(document, urlOf(own)) ? document : QUrl();
}

bool WebviewWidget::webjs_setString(const QString &text)
{
    const QUrl document = ownHostDocument();
    if (document.isEmpty()) {
        QLOG_DEBUG() << "Dictated text not written into the page: it left its tab's host";
        return false;
    }
    return runJsFor(document, inputFillingScript(text));
}

bool WebviewWidget::webjs_setFocus()
{
    if (!m_pageLoaded)
        return false;
    setFocus(Qt::OtherFocusReason);
    QLOG_DEBUG() << "webjs_setFocus()";
    return runJs(inputFocusingScript());
}

bool WebviewWidget::webjs_submit1()
{
    QLOG_DEBUG() << "webjs_submit1";
    if (!m_mark.contains(QLatin1String("WebJs"), Qt::CaseInsensitive))
        return false;
    const QUrl document = ownHostDocument();
    return !document.isEmpty() && runJsFor(document, sendButtonScript());
}

bool WebviewWidget::sendExternalText(const QString &text)
{
    return runJs(QStringLiteral("externalFunc('send','%1',false)").arg(quoted(text)));
}
