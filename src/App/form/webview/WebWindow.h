#pragma once

#include "device/ContextContainer.h"
#include "form/ResizeableWindow.h"

#include <QPointer>
#include <QStringList>

#include <memory>

class QHBoxLayout;
class QPushButton;
class QTimer;
class QVBoxLayout;
class QWebEngineView;
class WebviewWidget;
class WindowTitlePanel;

// A separate frameless window with the window title panel and one page view: the menu pages,
// the privacy agreement, super search and the AI pages open in such windows. Closing only hides
// it. After each load end it writes the device token into the page (where the page may receive
// it) and sets the page language 500 ms later; the page reaches the bridge. Windows marked
// "CustomJs" queue dictated text and make the page send it. GUI thread only.
class WebWindow : public ResizeableWindow, public ContextContainer
{
    Q_OBJECT
public:
    // url is not loaded: callers load the page with navigateToUrl.
    WebWindow(QString url, const QString &mark, DeviceContext *context, QWidget *parent = nullptr);
    ~WebWindow() override;

    static constexpr int setLangDelayMs = 500;

    // An empty or refused address is ignored.
    void navigateToUrl(QString url);
    QString url() const { return m_url; }
    QString mark() const { return m_mark; }
    void setTitle(QString title);
    WebviewWidget *webView() const { return m_view; }
    WindowTitlePanel *titlePanel() const { return m_titlePanel; }
    QPushButton *devButton() const { return m_devButton; }
    QTimer *setLangTimer() const { return m_langTimer; }
    void setTitlePanelVisible(bool visible);
    void setButtonsVisible(bool minimise, bool maximise, bool close);
    void resetMaxIcon();

    // Stores the context with its alive token; context() may still hand out a deleted one, so
    // the window reads it only through liveContext.
    void setContext(DeviceContext *context) override;
    // The window's context while it is alive and registered, else null.
    DeviceContext *liveContext() const;

    // Writes into the page's localStorage, only in a document of the judged page's origin.
    bool setStorage(const QString &key, const QString &value, const QUrl &judged);
    // Writes the device token into the page when the context lives, has a token and the page may
    // receive it (only into the document judged).
    bool setToken();
    bool runJs(const QString &code);
    bool appendCustomJsText(const QString &text);
    bool sendCustomJsText();
    bool webjs_setFocus();
    bool webjs_setString(const QString &text);
    bool webjs_submit1();

    // Deletes every web window still alive (teardown, before the page views and the browser
    // profile go).
    static void deleteAll();
    static int liveCount();
    // The web window a key action's spare member points at, while that window lives; else null.
    static WebWindow *fromSpare(void *spare);
    // Installs the program's web-window maker and its steering (WebWindowMaker).
    static void installMaker();

public slots:
    void onLoadEnd(int browserId, qlonglong frameId, bool isMainFrame, int httpStatusCode);
    void title_Min_clicked();
    void title_Max_clicked();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showDevTools();

    WebviewWidget *m_view = nullptr;
    QString m_url;
    QWidget *m_centralwidget = nullptr;
    QHBoxLayout *m_horizontalLayout = nullptr;
    QVBoxLayout *m_mainLayout = nullptr;
    QWidget *m_widget = nullptr;
    QVBoxLayout *m_verticalLayout = nullptr;
    QString m_mark;
    QStringList m_customTexts;
    WindowTitlePanel *m_titlePanel = nullptr;
    QPushButton *m_devButton = nullptr;
    QTimer *m_langTimer = nullptr;
    std::weak_ptr<int> m_alive;
};
