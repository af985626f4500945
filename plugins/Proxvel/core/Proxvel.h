#pragma once

#include "ProxyTestInterface.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>

class ProxySpeedTester;
class TesterProxyDialog;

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
    // Opens a new tester dialog without parent (English unless the code holds "zh" in any case),
    // whose chosen proxy is passed on as switchProxy. Closing hides it; it stays until the end.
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
    QList<QPointer<TesterProxyDialog>> m_dialogs;
};
