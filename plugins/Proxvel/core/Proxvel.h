#pragma once

#include "ProxyTestInterface.h"

#include <QMap>
#include <QString>

class ProxySpeedTester;

// The proxy-test plug-in's root object: hands the program's proxy list and engine entries to
// TestConfig and runs one connection-time test at a time, the tester being its child "tester".
// Runs on the thread that calls it.
class Proxvel : public ProxyTestInterface
{
    Q_OBJECT
public:
    Proxvel();
    ~Proxvel() override;

    // Split at ";", empty parts kept ("" is the direct connection); replaces the list.
    void setProxyList(const QString &proxies) override;
    void setEngineConfig(const QString &engines) override;
    // Only logged: the tester dialog is not part of the plug-in yet.
    void showTesterDialog(const QString &language) override;
    // Starts a new test; a running one is dropped without a result.
    void startTest() override;

    // The current test; null before the first.
    ProxySpeedTester *tester() const { return m_tester; }

private slots:
    void onSwitchProxy(QString proxy);
    void testFinished(QMap<QString, qint64> &elaps);

private:
    ProxySpeedTester *m_tester = nullptr; // child
};
