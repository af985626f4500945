#pragma once

#include "device/ContextContainer.h"
#include "device/DeviceEnums.h"

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QSharedPointer>

#include <functional>

class AsrCallbackAdapter;
class AsynWorkNode;
class IAsrEngine;
class IMainWindow;
class RecordCallbackAdapter;
class RecordDeviceAdapter;
class SearchImp;
class TypeImp;
class WorkNode;

// The function dispatcher of one device: turns the device logic's function requests into
// actions and voice work-flows. It enters itself into the device's context, which owns it from
// then on. Lives on the GUI thread; requests from listener threads arrive queued.
class FunctionImpl : public QObject, public ContextContainer
{
    Q_OBJECT
public:
    // Makes a recogniser for the device (null when none can be made); the caller owns it.
    using AsrEngineMaker = std::function<IAsrEngine *(DeviceContext *context)>;
    using Clock = std::function<QDateTime()>;

    // A null main window for the SDK handler's dispatcher.
    FunctionImpl(IMainWindow *mainWindow, DeviceContext *context, QObject *parent = nullptr);
    ~FunctionImpl() override;

    // The process-wide recogniser maker (the recogniser factory installs itself; tests install
    // fakes). An empty maker restores the default, which makes none.
    static void setAsrEngineMaker(AsrEngineMaker maker);
    // The clock of the statistics (tests); an empty clock restores the system's.
    static void setClock(Clock clock);

    // The voice gate: with voice disabled only functions outside the voice set may run.
    static bool canStartFunction(bool canVoice, int functionType);
    // The audio source kind: 2 test files, 1 the device's raw stream (only when the product
    // names no input device), 0 the audio input.
    static int audioSourceKind(bool useTestDataFile, bool isRawdata, const QString &inputDevice);
    // The kind for this device now.
    int audioSourceKind() const;
    // "3,on", "2,off", "4".
    static QString flagsLogText(KelvarinFunctionFlags flags);

    // Builders of the work-flow chain; each builds its product once.
    void createDeviceNode();
    void createTypingChain();
    void createSearchChain();
    // The typing stage, built on first use (the SDK handler's typing).
    QSharedPointer<TypeImp> typeImpl();
    // A new recogniser with its ASR node as the device node's only follower; false, with the
    // reason in message, when no recogniser could be made.
    bool refreshAsrEngine(QString *message = nullptr);
    // The SDK voice path (requests from 10001 on).
    void invokeFunction_sdk(KelvarinActionType messageType, KelvarinFunctionFlags flags, const QString &msg);
    // Marks the running flow as stopping, stops it after delayMs and runs done delayMs later.
    // Nothing (done dropped) unless the flow runs. Both steps die with the dispatcher.
    void stopWorkFlowLater(int delayMs, std::function<void()> done = {});

    IMainWindow *mainWindow() const { return m_pMainWindow; }
    RecordDeviceAdapter *recordDeviceAdapter() const { return m_pRecordDeviceAdapter; }
    RecordCallbackAdapter *recordCallback() const { return m_pRecordCallback; }
    QSharedPointer<AsynWorkNode> workFlow() const { return m_pWorkFlow; }
    QSharedPointer<AsynWorkNode> asrNode() const { return m_pAsrNode; }
    QSharedPointer<IAsrEngine> asrEngine() const { return m_pAsrEngine; }
    QSharedPointer<WorkNode> typingNode() const { return m_pTypingNode; }
    QSharedPointer<TypeImp> typeImp() const { return m_pTypeImp; }
    QSharedPointer<WorkNode> searchNode() const { return m_pSearchNode; }
    QSharedPointer<SearchImp> searchImp() const { return m_pSearchImp; }
    const QMap<int, QDateTime> &startTimes() const { return m_startTimes; }

public slots:
    virtual void invokeFunction(KelvarinActionType messageType, KelvarinFunctionFlags flags,
                                const QString &msg);
    // The desktop-wide gesture: wheel turned while the left button is held.
    void handleLeftButtonScrollUp();
    void handleLeftButtonScrollDown();
    // Texts of the recording session for the subtitle window.
    void subtitle_showText(QString text);
    void subtitle_showTranslatedText(QString text);

private:
    static QDateTime now();
    // A stop request of a function that is running: no gate holds it back.
    bool isStopOfRunning(int type, KelvarinFunctionFlags flags) const;
    // Voice typing, translation typing and voice search. False when the request ended early
    // (no statistics).
    bool voiceFlow(KelvarinActionType type, KelvarinFunctionFlags flags);
    void statisticsTail(KelvarinActionType type, KelvarinFunctionFlags flags);

    IMainWindow *m_pMainWindow = nullptr;
    RecordDeviceAdapter *m_pRecordDeviceAdapter = nullptr; // owned
    QSharedPointer<AsynWorkNode> m_pWorkFlow;
    RecordCallbackAdapter *m_pRecordCallback = nullptr; // owned
    QSharedPointer<AsynWorkNode> m_pAsrNode;
    QSharedPointer<IAsrEngine> m_pAsrEngine;
    QSharedPointer<WorkNode> m_pTypingNode;
    QSharedPointer<TypeImp> m_pTypeImp;
    QSharedPointer<WorkNode> m_pSearchNode;
    QSharedPointer<SearchImp> m_pSearchImp;
    QMap<int, QDateTime> m_startTimes;
};
