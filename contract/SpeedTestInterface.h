#pragma once

#include "ContractExport.h"

#include <QObject>
#include <QString>
#include <QStringList>

// Application-server test, implemented by the Velotr plug-in.
class CONTRACT_EXPORT SpeedTestInterface : public QObject
{
    Q_OBJECT
public:
    SpeedTestInterface();
    ~SpeedTestInterface() override;

    // Tests whether one server can be reached; the answer is serverUsable.
    virtual void checkServer(const QString &server) = 0;
    // Measures the candidates; the answer is bestServer.
    virtual void chooseServer(const QStringList &servers) = 0;

signals:
    void serverUsable(bool usable);
    void bestServer(const QString &url);
};

#define SpeedTestInterface_iid "com.vexo.kelvarin.plugins.speedtest"
Q_DECLARE_INTERFACE(SpeedTestInterface, SpeedTestInterface_iid)
