#include "BlueToothHelper.h"

// The plug-in's root object: the helper over Qt Bluetooth. The metadata names it BlueToothHelper.
namespace BlufinEntry {

class BlueToothHelper : public ::BlueToothHelper
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.interface.plugin.DbConnProxy")
    Q_INTERFACES(BlueToothHelperInteface)
};

} // namespace BlufinEntry

#include "BlufinPlugin.moc"
