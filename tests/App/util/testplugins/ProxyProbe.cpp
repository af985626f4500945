#include "ProxyTestInterface.h"

// Keeps the proxy list and reports one fixed time per proxy.
class ProxyProbe : public ProxyTestInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.vexo.kelvarin.plugins.proxytest")
    Q_INTERFACES(ProxyTestInterface)
public:
    void setProxyList(const QString &proxies) override { m_proxies = proxies; }
    void setEngineConfig(const QString &) override {}
    void showTesterDialog(const QString &) override {}
    void startTest() override
    {
        QMap<QString, qint64> elaps;
        for (const QString &proxy : m_proxies.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            elaps.insert(proxy, 42);
        emit speedTestFinished(elaps);
    }

private:
    QString m_proxies;
};

#include "ProxyProbe.moc"
