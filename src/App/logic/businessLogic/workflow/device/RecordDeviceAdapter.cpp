#include "logic/businessLogic/workflow/device/RecordDeviceAdapter.h"

#include "QsLog.h"
#include "device/DeviceContext.h"
#include "device/IDeviceListener.h"
#include "logic/businessLogic/workflow/device/AudioRecord.h"
#include "logic/businessLogic/workflow/device/FileDataRecordDevice.h"
#include "logic/businessLogic/workflow/device/RowDataRecordDevice.h"

#include <stdexcept>

RecordDeviceAdapter::RecordDeviceAdapter(DeviceContext *context)
    : m_rawSource(new RowDataRecordDevice()), m_fileSource(new FileDataRecordDevice(context))
{
    m_fileSource->initInput();
    setContext(context);
    connectListener();
}

RecordDeviceAdapter::~RecordDeviceAdapter()
{
    QObject::disconnect(m_rowDataConnection);
}

void RecordDeviceAdapter::setRecordDevice(int type)
{
    QLOG_DEBUG() << "setRecordDevice type = " << type;
    if (m_current)
        m_current->setRecordCallback(nullptr);
    m_type = type;
    switch (type) {
    case AudioType:
        m_current = nullptr;
        m_micSource.reset(new AudioRecord(context()));
        m_micSource->openInput();
        m_current = m_micSource.data();
        break;
    case RawDataType:
        m_current = m_rawSource.data();
        break;
    case FileDataType:
        m_current = m_fileSource.data();
        break;
    default:
        throw std::logic_error("RecordDevice::setRecordDevice ErrorType");
    }
    m_current->setRecordCallback(m_callback);
}

void RecordDeviceAdapter::connectListener()
{
    DeviceContext *deviceContext = context();
    IDeviceListener *listener = deviceContext ? deviceContext->listener : nullptr;
    if (listener && listener == m_listener)
        return;
    QObject::disconnect(m_rowDataConnection);
    m_listener = listener;
    if (!listener)
        return;
    RowDataRecordDevice *raw = m_rawSource.data();
    m_rowDataConnection =
        connect(listener, &IDeviceListener::notifyRowdata, this, [this, raw](QByteArray msg) {
            if (m_running)
                raw->onSbcData(std::move(msg));
        });
}

void RecordDeviceAdapter::start()
{
    // One connection however often start is called.
    connectListener();
    if (!m_listener)
        QLOG_WARN() << "RecordDeviceAdapter::start - no device listener for the device stream";
    m_running = true;
    if (m_current)
        m_current->start();
}

void RecordDeviceAdapter::stop()
{
    m_running = false;
    if (m_current)
        m_current->stop();
}
