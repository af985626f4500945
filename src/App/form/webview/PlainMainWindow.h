#pragma once

#include "form/IMainWindow.h"

class CefViewWidget;

// The main window with one page, the local common page at "#/LoadingDevice". The tray, the
// system notices and the quit sequence are those of IMainWindow.
class PlainMainWindow : public IMainWindow
{
    Q_OBJECT
public:
    explicit PlainMainWindow(QWidget *parent = nullptr);

    // The page's address for a route such as "noDevice".
    static QString pageUrl(const QString &route);
    CefViewWidget *view() const { return m_view; }

public slots:
    void addDevice(DeviceContext *context) override;
    void removeDevice(DeviceContext *context) override;
    void onStatusCodeChanged(DeviceContext *context, StatusCodeType codeType) override;
    void deviceStatusChange(NotifyType type, QVariant oldStatus, QVariant newStatus) override;
    void addPlaceholderTab() override;
    void removePlaceholderTab() override;

signals:
    // The page finished loading (ok: without error).
    void pageLoaded(bool ok);

protected:
    void showEvent(QShowEvent *event) override;

private:
    CefViewWidget *m_view = nullptr;
};
