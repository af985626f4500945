#include "CommException.h"

CommException::CommException(const QString &message) : m_message(message), m_what(message.toUtf8()) {}

CommException::CommException(const CommException &other) = default;
CommException::CommException(CommException &&other) noexcept = default;
CommException &CommException::operator=(const CommException &other) = default;
CommException &CommException::operator=(CommException &&other) noexcept = default;
CommException::~CommException() = default;

const char *CommException::what() const noexcept
{
    return m_what.constData();
}

QException *CommException::clone() const
{
    return new CommException(*this);
}

void CommException::raise() const
{
    throw CommException(*this);
}
