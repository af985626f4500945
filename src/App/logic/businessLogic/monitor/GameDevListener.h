#pragma once

#include "device/IDeviceListener.h"

#include <QMutex>
#include <QPointer>
#include <QString>
#include <QWaitCondition>

#include <functional>
#include <initializer_list>

// The settings of a gaming mouse as its last state report gave them; -1 before the first.
struct GameState
{
    int battery = -1;
    int dpi = -1;
    int dpiIndex = -1;
    int charge = -1;
    int full = -1;
    int warning = -1;
    int rptRateIx = -1;
    int sleepTmrIx = -1;
    int dpiGear = -1;
    int idleIx = -1;
    unsigned char lightingOn = 0;
    unsigned char sleepEn = 0;
    unsigned char gameEn = 0;
    int customKeyMask = -1;
    unsigned char keyFunctions[16] = {};
    int dpiTableIx = 0;
    int dpiSelectMask = -1;
    int lightingEffect = -1;
    int lightingBytes[7] = {};
    unsigned char dpiColors[3] = {};
};

// The listener of a gaming mouse. Its thread asks the mouse for its information and state
// reports and from then on reads the state reports it sends, keeps the last one and tells the
// game page by queued calls what changed. The setters change that report and write it back as
// the configuration report.
//
// The thread is the only reader of the handle. The report, the state and the flags are guarded
// by one lock, so the setters may run on any thread; writes and the closing of the handle are
// serialised.
class GameDevListener : public IDeviceListener
{
    Q_OBJECT
public:
    static constexpr int ReportSize = 64;

    struct Timing
    {
        int readTimeoutMs = 100;         // longest wait in one read, so that a stop is noticed
        int statePauseMs = 50;           // after each state report
        int resetSettleMs = 500;         // between the reset's answer and its decoding
        int resetAnswerTimeoutMs = 3000; // longest wait of resetSettings for the answer
    };

    explicit GameDevListener(DeviceContext *context);
    ~GameDevListener() override;

    // The object whose slots setCurrentDpi, setRptRate, setBattery, setCharge, setLightingEffect
    // and updateGameUi (int arguments) are invoked, queued; the main window installs itself.
    static void setGamePage(QObject *page);
    static QObject *gamePage();

    void startListen() override;
    // Ends the thread (it notices the request within one read time-out), drops registry entries
    // that still point to this listener or its context, then closes the handle.
    void stopListen() override;
    void write(const QByteArray &frame) override;
    void refresh() override;
    void paste() override;
    void enter() override;

    // Decodes a state report (shorter reports count as zero-filled); anything else is logged and
    // changes nothing.
    void parseState(const unsigned char *report, int length);
    // Writes the configuration report built from the last state report; false (and a warning)
    // when no state report has arrived yet.
    bool sendConfig();

    void setCurrentDpi(int index);
    void setRptRate(int index);
    void setSleepTmr(int index);
    void setidleTime(int index);
    void setLightingOnOff(bool on);
    void setSleepEn(bool on);
    void setGameModeEnOnOff(bool on);
    void setDpiSelectList(int mask);
    void setDpiColorBytes(int first, int second, int third);
    void setLightingEffect(int effect);
    void setLightingSpeed(int speed);
    void resetLightingEffect();
    // The key bit must be one of the low eight bits (0 means key 0); others are refused.
    void setCustomKey(int keyBit, int low, int high);
    void cancelCustomKey(int keyBit);

    // Resets the mouse to its defaults: the listener's thread hands over the mouse's answer,
    // which is decoded silently (no page calls but the lighting effect) after the settle; false
    // when no answer came within the time-out or the listener stopped before the decoding. Waits
    // for the mouse: the caller holds no registry lock (a DeviceContext::Use keeps the listener).
    bool resetSettings();
    // The next state report refreshes the whole game page.
    void requestReset();
    void publishCharge();

    GameState gameState() const;
    int sensorId() const;
    QString devName() const;
    // The last state report, as the setters build the configuration report from it.
    QByteArray block() const;
    // The configuration report of a state report.
    static QByteArray configReport(const unsigned char *stateReport);
    // The name (Latin-1 from byte 4 to the first zero or the report's end) and the sensor id
    // (bytes 24 and 25, little-endian; 0 when the report is shorter) of an information report.
    static void decodeInformation(const unsigned char *report, int length, QString *name, int *sensor);
    // Index of the lowest set bit of a key bit; -1 for a value outside the low eight bits.
    static int keyIndex(int keyBit);

    void setTiming(const Timing &timing) { m_timing = timing; }

protected:
    void run() override;

private:
    // Reads one report into the 64-byte buffer: its length, -1 on failure; 0 when interrupted.
    int readReport(unsigned char *buffer);
    // A report read by the thread: handed to a waiting resetSettings, or decoded.
    void dispatch(const unsigned char *buffer, int length);
    bool pause(int milliseconds);
    // Waits resetSettleMs after the reset's answer; false (at once) when stopListen begins.
    bool settleAfterReset();
    void readFailed(int result);
    void recognise(const unsigned char *report, int length);
    // Changes the stored state report under the lock and sends it; false without one.
    bool changeBlock(const std::function<void(unsigned char *block)> &change);
    void parseStateLocked(const unsigned char *report);
    static void callPage(const char *slot, std::initializer_list<int> arguments);

    mutable QMutex m_mutex; // m_block, m_hasBlock, m_state, the flags, m_devName, m_sensorId
    unsigned char m_block[ReportSize] = {};
    bool m_hasBlock = false;
    const unsigned char m_configHeader[4] = {0x00, 0x55, 0xAA, 0x02};
    QString m_devName;
    int m_sensorId = 0;
    bool m_resetPending = false;
    bool m_uiUpdatePending = false;
    GameState m_state;

    // The hand-over of the reset's answer from the thread to resetSettings.
    QWaitCondition m_resetAnswered; // also ends the settle when stopListen begins
    bool m_resetWaiting = false;
    QByteArray m_resetAnswer;
    bool m_stopping = false; // stopListen has begun: a reset no longer waits

    QMutex m_handleMutex; // the handle between writers and stopListen
    Timing m_timing;
};
