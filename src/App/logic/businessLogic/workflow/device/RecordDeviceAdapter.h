#pragma once

#include "device/ContextContainer.h"
#include "logic/businessLogic/workflow/device/IRecordDevice.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>

class AudioRecord;
class DeviceContext;
class FileDataRecordDevice;
class IDeviceListener;
class RowDataRecordDevice;

// The one audio source of a device's voice functions: forwards to the microphone, the device's
// own stream or the test files, as chosen before each run.
//
// The device stream is connected from construction on, not at start: the listener's frames that
// follow a press are queued to this thread behind the press, so a run takes them from its first
// frame on. Frames outside a run are dropped.
class RecordDeviceAdapter : public QObject, public IRecordDevice, public ContextContainer
{
    Q_OBJECT
public:
    enum DeviceType
    {
        AudioType = 0,
        RawDataType = 1,
        FileDataType = 2,
        ErrorType = 3
    };
    Q_ENUM(DeviceType)

    explicit RecordDeviceAdapter(DeviceContext *context);
    ~RecordDeviceAdapter() override;

    // Selects the source of the next run; the previous one loses its callback. Throws
    // std::logic_error for ErrorType and any value other than 0, 1 and 2.
    void setRecordDevice(int type);
    void start() override;
    void stop() override;
    // Reaches a source at the next setRecordDevice.
    void setRecordCallback(IRecordCallback *callback) override { m_callback = callback; }

    int type() const { return m_type; }
    IRecordDevice *current() const { return m_current; }
    QSharedPointer<RowDataRecordDevice> rawSource() const { return m_rawSource; }
    QSharedPointer<AudioRecord> micSource() const { return m_micSource; }
    QSharedPointer<FileDataRecordDevice> fileSource() const { return m_fileSource; }

private:
    // Connects the context's listener unless it is connected already.
    void connectListener();

    int m_type = ErrorType;
    bool m_running = false;
    QPointer<IDeviceListener> m_listener; // the connected one
    IRecordDevice *m_current = nullptr;
    IRecordCallback *m_callback = nullptr;
    QSharedPointer<RowDataRecordDevice> m_rawSource;
    QSharedPointer<AudioRecord> m_micSource;
    QSharedPointer<FileDataRecordDevice> m_fileSource;
    QMetaObject::Connection m_rowDataConnection;
};
