#include "OrvaneSpeechHelper.h"

// The plug-in's root object: the speech helper over the service's WebSocket protocol.
namespace OrvaneEntry {

class MicrosoftAsrHelper : public OrvaneSpeechHelper
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID MicrosoftAsrHelperInteface_iid)
    Q_INTERFACES(MicrosoftAsrHelperInteface)
public:
    MicrosoftAsrHelper() = default;
};

} // namespace OrvaneEntry

#include "OrvanePlugin.moc"
