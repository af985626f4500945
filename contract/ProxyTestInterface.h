#pragma once

#include "ContractExport.h"

#include <QMap>
#include <QObject>
#include <QString>

// Connection-time test of proxies, implemented by the Proxvel plug-in.
class CONTRACT_EXPORT ProxyTestInterface : public QObject
{
    Q_OBJECT
public:
    ProxyTestInterface();
    ~ProxyTestInterface() override;

    // The proxies to test, separated by ";".
    virtual void setProxyList(const QString &proxies) = 0;
    // A JSON array of engine entries through which connections are tested.
    virtual void setEngineConfig(const QString &engines) = 0;
    // Opens the tester dialog in Chinese when the code contains "zh", in English otherwise.
    virtual void showTesterDialog(const QString &language) = 0;
    // The answer is speedTestFinished.
    virtual void startTest() = 0;

signals:
    void switchProxy(const QString &url);
    void speedTestFinished(QMap<QString, qint64> &elaps);
};

#define ProxyTestInterface_iid "com.vexo.kelvarin.plugins.proxytest"
Q_DECLARE_INTERFACE(ProxyTestInterface, ProxyTestInterface_iid)
