#include "SpeedTestInterface.h"

// Answers through the interface's signals at once.
class SpeedProbe : public SpeedTestInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.vexo.kelvarin.plugins.speedtest")
    Q_INTERFACES(SpeedTestInterface)
public:
    void checkServer(const QString &server) override
    {
        emit serverUsable(server.startsWith(QLatin1String("ok")));
    }
    void chooseServer(const QStringList &servers) override
    {
        emit bestServer(servers.value(servers.size() - 1));
    }
};

#include "SpeedProbe.moc"
