#include "BleTransport.h"

BleTransportError::BleTransportError(Code code, const QString &message)
    : std::runtime_error(message.toStdString()), m_code(code)
{}

QString BleTransportError::message() const
{
    return QString::fromStdString(what());
}

BleTransport::~BleTransport() = default;
