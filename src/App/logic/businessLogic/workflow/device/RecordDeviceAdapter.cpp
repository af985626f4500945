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

void RecordDeviceAdapter::start()
{
    // One connection however often start is called.
    QObject::disconnect(m_rowDataConnection);
    DeviceContext *deviceContext = context();
    IDeviceListener *listener = deviceContext ? deviceContext->listener : nullptr;
    if (listener)
        m_rowDataConnection = connect(listener, &IDeviceListener::notifyRowdata, m_rawSource.data(),
                                      &RowDataRecordDevice::onSbcData);
    else
        QLOG_WARN() << "RecordDeviceAdapter::start - no device listener for the device stream";
    if (m_current)
        m_current->start();
}

void RecordDeviceAdapter::stop()
{
    QObject::disconnect(m_rowDataConnection);
    if (m_current)
        m_current->stop();
}
