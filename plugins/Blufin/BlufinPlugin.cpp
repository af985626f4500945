#include "BlueToothHelper.h"
#include "QtBleTransport.h"

// The plug-in's root object: the helper over Qt Bluetooth. The metadata names it BlueToothHelper.
namespace BlufinEntry {

class BlueToothHelper : public ::BlueToothHelper
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.interface.plugin.DbConnProxy")
    Q_INTERFACES(BlueToothHelperInteface)
public:
    BlueToothHelper() : ::BlueToothHelper(std::make_unique<QtBleTransport>()) {}
};

} // namespace BlufinEntry

#include "BlufinPlugin.moc"
