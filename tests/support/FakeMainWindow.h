#pragma once

#include "form/IMainWindow.h"

#include <QList>

namespace KelvarinTest {

// The main window base with the page side left out: the tray, the system notices and the quit
// sequence are IMainWindow's; the device slots only record what they were given.
class FakeMainWindow : public IMainWindow
{
    Q_OBJECT
public:
    using IMainWindow::IMainWindow;

    void addDevice(DeviceContext *context) override { added << context; }
    void removeDevice(DeviceContext *context) override { removed << context; }
    void onStatusCodeChanged(DeviceContext *, StatusCodeType) override {}
    void deviceStatusChange(NotifyType, QVariant, QVariant) override {}
    void addPlaceholderTab() override {}
    void removePlaceholderTab() override {}

    using IMainWindow::quitAction;
    using IMainWindow::setQuitStepTimeout;
    using IMainWindow::trayMenu;

    QList<DeviceContext *> added;
    QList<DeviceContext *> removed;
};

} // namespace KelvarinTest
