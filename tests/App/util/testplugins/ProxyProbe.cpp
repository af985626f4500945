#include "ProxyTestInterface.h"

#include <QVariant>

// Keeps the proxy list and reports one fixed time per proxy, or the times of the property
// "latencies" (proxy -> milliseconds) when set; none at all while "silent" is true. Records what it is handed
// as the properties "engineConfig", "proxyList" and "dialogLanguage"; opening its dialog chooses the proxy in
// the property "choice".
class ProxyProbe : public ProxyTestInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.vexo.kelvarin.plugins.proxytest")
    Q_INTERFACES(ProxyTestInterface)
public:
    void setProxyList(const QString &proxies) override
    {
        m_proxies = proxies;
        setProperty("proxyList", proxies);
    }
    void setEngineConfig(const QString &engines) override { setProperty("engineConfig", engines); }
    void showTesterDialog(const QString &language) override
    {
        setProperty("dialogLanguage", language);
        emit switchProxy(property("choice").toString());
    }
    void startTest() override
    {
        if (property("silent").toBool())
            return;
        QMap<QString, qint64> elaps;
        const QVariantMap given = property("latencies").toMap();
        for (auto it = given.constBegin(); it != given.constEnd(); ++it)
            elaps.insert(it.key(), it.value().toLongLong());
        if (given.isEmpty()) {
            for (const QString &proxy : m_proxies.split(QLatin1Char(';'), Qt::SkipEmptyParts))
                elaps.insert(proxy, 42);
        }
        emit speedTestFinished(elaps);
    }

private:
    QString m_proxies;
};

#include "ProxyProbe.moc"
