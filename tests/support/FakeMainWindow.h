#pragma once

#include "form/IMainWindow.h"

#include <QList>
#include <QStringList>

namespace KelvarinTest {

// The main window base with the page side left out: the tray, the system notices and the quit
// sequence are IMainWindow's; the device slots, the page virtuals and the page slots called by
// name only record what they were given (calls: "changeToAiView", "pageNavigation url",
// "pageFind url", "selectViewByTabName name", "getWordSwitch true", "showWin",
// "changeMeetingWebViewStatus status json").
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
    void showMouseKeyStatus(int val, DeviceContext *context) override
    {
        keyStatuses << val;
        keyStatusContexts << context;
    }
    void onOpenEverything() override { ++openEverythingCount; }
    int updateSoundRecording() override
    {
        ++soundRecordingRefreshes;
        return 0;
    }

    using IMainWindow::browserSettingsAction;
    using IMainWindow::browserSettingsDialog;
    using IMainWindow::firmwareDialog;
    using IMainWindow::quitAction;
    using IMainWindow::setQuitSaveWait;
    using IMainWindow::setQuitStepTimeout;
    using IMainWindow::trayMenu;
    using IMainWindow::upgradeDialog;

    QList<DeviceContext *> added;
    QList<DeviceContext *> removed;
    QList<int> keyStatuses;
    QList<DeviceContext *> keyStatusContexts;
    int openEverythingCount = 0;
    int soundRecordingRefreshes = 0;
    QStringList calls;

public slots:
    void changeToAiView() { calls << QStringLiteral("changeToAiView"); }
    void pageNavigation(QString url) { calls << QStringLiteral("pageNavigation ") + url; }
    void pageFind(QString url) { calls << QStringLiteral("pageFind ") + url; }
    void selectViewByTabName(QString tabName) { calls << QStringLiteral("selectViewByTabName ") + tabName; }
    bool showWin()
    {
        calls << QStringLiteral("showWin");
        return true;
    }
    void changeMeetingWebViewStatus(int status, QString text)
    {
        calls << QStringLiteral("changeMeetingWebViewStatus %1 %2").arg(status).arg(text);
    }
    void getWordSwitch(bool enable)
    {
        calls << QStringLiteral("getWordSwitch ") +
                     (enable ? QStringLiteral("true") : QStringLiteral("false"));
    }
};

} // namespace KelvarinTest
