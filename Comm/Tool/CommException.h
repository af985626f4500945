#pragma once

#include "CommExport.h"

#include <QByteArray>
#include <QException>
#include <QString>

// The exception thrown across library boundaries; it carries a message for the catcher.
class COMM_EXPORT CommException : public QException
{
public:
    explicit CommException(const QString &message);
    CommException(const CommException &other);
    CommException(CommException &&other) noexcept;
    CommException &operator=(const CommException &other);
    CommException &operator=(CommException &&other) noexcept;
    ~CommException() override;

    QString message() const { return m_message; }
    // The message in UTF-8, valid as long as this object lives.
    const char *what() const noexcept override;

    QException *clone() const override;
    void raise() const override;

private:
    QString m_message;
    QByteArray m_what;
};
