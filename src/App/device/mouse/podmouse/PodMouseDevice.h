#pragma once

#include "device/common/DeviceLogicSupport.h"
#include "device/mouse/common/MouseDevice.h"

#include <memory>

class PodMouseSetting;

// One row of the pod mouse's DPI table: the code the device reports and writes, and its value.
struct PodMouseDpiRow
{
    unsigned char code;
    int dpi;
};

// The pod mouse's five DPI steps (a row's index is its step).
extern const PodMouseDpiRow podMouseDpiTable[5];

// The device logic of the pod mouse: voice typing, the GPT page dialog, recording and a key
// that cycles through the user's function list; its status payloads carry the DPI step and,
// once, the device category that decides which keys pass. Keeps the mouse's keyboard-hook
// handlers, SDK key mode and AI page actions. Runs on the thread that delivers the payloads;
// the main window is called queued.
class PodMouseDevice : public MouseDevice
{
    Q_OBJECT
public:
    explicit PodMouseDevice(DeviceContext *context);
    ~PodMouseDevice() override;

    bool fillRecordProduct(int kind, AudioRecordVO *record) override;
    // The hidden window of the "searchClick" page, made once per device. GUI thread.
    void preloadPage() override;
    BaseSetting *createSetting() override;
    // Disconnects the requests from the context's dispatcher, when it still exists; true when a
    // connection was removed.
    void releaseDevice() override;
    bool releaseDispatcher();
    // Every path returns false.
    bool resolveKey(const DeviceKeyEvent &event) override;
    void onStatusData(const unsigned char *data, int size) override;
    // Writes the DPI command of the table row with the value; nothing (dropped) for other values.
    DpiChangePtr changeDpi(int dpi) override;

    // Asks the main window for the GPT dialog of the key action, with the action's preloaded
    // window (a guarded pointer: null when there is none or it is gone).
    void openGptDialog(KeyAction *action);
    // Stops the current function of the list and starts the next one.
    void cycleFunction();
    // The preloaded window of the action key, or null.
    QWidget *preloadedWindow(const QString &actionKey) const override;

private:
    PodMouseSetting *podSetting();
    void request(int type, int flags, const QString &message);
    bool recordingRuns() const;

    bool m_statusPending = true;
    const PodMouseDpiRow *m_dpiTable = podMouseDpiTable;
    int m_currentFunction = -1;
    std::unique_ptr<PodMouseSetting> m_defaults;
    DeviceLogicSupport::PreloadedPages m_pages;
};
