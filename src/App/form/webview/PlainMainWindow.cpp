#include "form/webview/PlainMainWindow.h"

#include "QsLog.h"
#include "browser/BrowserConfig.h"
#include "form/webview/CefViewWidget.h"

#include <QGuiApplication>
#include <QScreen>

PlainMainWindow::PlainMainWindow(QWidget *parent) : IMainWindow(parent)
{
    m_view = new CefViewWidget(pageUrl(QStringLiteral("LoadingDevice")), this);
    setCentralWidget(m_view);
    resize(1000, 680);
    connect(m_view, &QWebEngineView::loadFinished, this, [this](bool ok) {
        QLOG_DEBUG() << "Main window page loaded:" << ok;
        emit pageLoaded(ok);
    });
}

QString PlainMainWindow::pageUrl(const QString &route)
{
    return localPagesUrl() + QStringLiteral("/common/index.html#/") + route;
}

void PlainMainWindow::showEvent(QShowEvent *event)
{
    IMainWindow::showEvent(event);
    QLOG_DEBUG() << "Main window shown";
}

void PlainMainWindow::addDevice(DeviceContext *context)
{
    Q_UNUSED(context);
    QLOG_INFO() << "Device announced";
}

void PlainMainWindow::removeDevice(DeviceContext *context)
{
    Q_UNUSED(context);
}

void PlainMainWindow::onStatusCodeChanged(DeviceContext *context, StatusCodeType codeType)
{
    Q_UNUSED(context);
    Q_UNUSED(codeType);
}

void PlainMainWindow::deviceStatusChange(NotifyType type, QVariant oldStatus, QVariant newStatus)
{
    Q_UNUSED(type);
    Q_UNUSED(oldStatus);
    Q_UNUSED(newStatus);
}

void PlainMainWindow::addPlaceholderTab() {}

void PlainMainWindow::removePlaceholderTab() {}
