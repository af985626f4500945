#include "Proxvel.h"

// The plug-in's root object: the proxy connection-time test.
namespace ProxvelEntry {

class Proxvel : public ::Proxvel
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ProxyTestInterface_iid)
    Q_INTERFACES(ProxyTestInterface)
public:
    Proxvel() = default;
};

} // namespace ProxvelEntry

#include "ProxvelPlugin.moc"
