#pragma once

#include "browser/CefSetting.h"
#include "device/ProductInfo.h"
#include "form/webview/CefViewWidget.h"

class DeviceContext;

// The page view of a main-window tab or a web window: a CefViewWidget that holds the tab record it
// shows and that tab's mark ("WebJs", "CustomJs", "TypingEnter" ...), and runs the scripts other
// parts need in its page: AI page configuration and device authentication, the login token in
// localStorage, and the three steps that carry dictated text into an AI chat page.
class WebviewWidget : public CefViewWidget
{
    Q_OBJECT
public:
    // A view without a tab (web windows).
    WebviewWidget(const QString &url, const CefSetting *setting, QWidget *parent = nullptr);
    // A view for a device tab (the web view pool).
    WebviewWidget(const QString &url, const CefSetting *setting, DeviceTab tab, QWidget *parent = nullptr);

    static constexpr const char *tokenStorageKey = "KELVARIN_TOKEN";

    DeviceTab tab() const { return m_tab; }
    // Replaces the tab record and takes its mark.
    void setTab(DeviceTab tab);
    QString mark() const { return m_mark; }
    void clearMark() { m_mark.clear(); }
    const CefSetting &setting() const { return m_setting; }

    // The writes of values meant for one page, judged by the caller: each reaches only a
    // document of that page's origin (CefViewWidget::runJsFor).
    bool aiConfigure(const QString &first, const QString &second, const QString &third, const QUrl &judged);
    bool deviceAuth(const QString &info, const QString &sign, const QUrl &judged);
    bool setStorage(const QString &key, const QString &value, const QUrl &judged);
    // Writes the context's device token into the page's localStorage; nothing without a token.
    bool setToken(DeviceContext *context, const QUrl &judged);
    // The document the view shows while it stays on the host of its own address (its tab's, or
    // ownAddress for a view without a tab), as tab marks are judged at load end; empty otherwise.
    // Dictated and meeting text is written only into that document.
    QUrl ownHostDocument(const QString &ownAddress = QString()) const;
    // Fills the page's chat input ("aiInput", else the first textarea) with the text; false
    // (nothing written) when the page left its tab's host.
    bool webjs_setString(const QString &text);
    // Focuses the chat input; false until the main window has seen the page load.
    bool webjs_setFocus();
    // Presses the page's send button ("aiPostButton"); only on pages marked "WebJs" that stay on
    // their tab's host.
    bool webjs_submit1();
    bool sendExternalText(const QString &text);

    // The page scripts, for the callers that hand them on themselves.
    static QString inputFillingScript(const QString &text);
    static QString inputFocusingScript();
    static QString sendButtonScript();

private:
    QString m_mark;
    DeviceTab m_tab;
    CefSetting m_setting;
};
