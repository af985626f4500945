#pragma once

#include <QObject>

// Receives logind's PrepareForSleep signal from the system bus.
class LogindSleepRelay : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Connects to logind; false without a system bus.
    bool connectToLogind();

signals:
    void sleeping();
    void resumed();

public slots:
    void prepareForSleep(bool start);
};
