#include "BlueToothHelper.h"
#include "FakeBleTransport.h"

#include <QStringList>

// The Bluetooth LE plug-in as the program loads it, with the real helper over the scripted
// radio. Tests drive the radio through the invokable calls of the root object.
namespace {

const QString NotifyCharacteristic = QStringLiteral("{0000fff6-0000-1000-8000-00805f9b34fb}");

// Outlives the root object: the plug-in's unloading deletes the root first.
KelvarinTest::FakeBleTransport &radio()
{
    static KelvarinTest::FakeBleTransport transport;
    return transport;
}

} // namespace

namespace BlufinProbe {

class BlueToothHelper : public ::BlueToothHelper
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.interface.plugin.DbConnProxy")
    Q_INTERFACES(BlueToothHelperInteface)
public:
    BlueToothHelper() : ::BlueToothHelper(radio().borrow()) {}

    // A connected device with one service; held: another program holds its characteristic.
    Q_INVOKABLE void addPeripheral(const QString &id, const QString &name, const QString &serviceUuid,
                                   bool held)
    {
        KelvarinTest::FakeBleTransport::Peripheral peripheral;
        peripheral.id = id;
        peripheral.name = name;
        KelvarinTest::FakeBleTransport::Service service;
        service.uuid = serviceUuid;
        if (!held)
            service.characteristics.append({NotifyCharacteristic});
        peripheral.services.append(service);
        radio().addPeripheral(peripheral);
    }
    Q_INVOKABLE void removePeripheral(const QString &id) { radio().removePeripheral(id); }
    // The device answers each write of the request with the reply.
    Q_INVOKABLE void setWriteReply(const QString &id, const QByteArray &request, const QByteArray &reply)
    {
        radio().setWriteReply(id, request, reply);
    }
    // A notification of the device, delivered from the radio's event thread.
    Q_INVOKABLE void notifyData(const QString &id, const QByteArray &data)
    {
        radio().notify(id, NotifyCharacteristic, data);
    }
    Q_INVOKABLE void dropLink(const QString &id) { radio().dropLink(id); }
    Q_INVOKABLE void holdScan() { radio().holdEnumeration(); }
    Q_INVOKABLE void releaseScan() { radio().releaseEnumeration(); }
    // Each write to a device as "<id> <hex>", in order.
    Q_INVOKABLE QStringList writes() const
    {
        QStringList list;
        for (const KelvarinTest::FakeBleTransport::Write &write : radio().writes())
            list << write.deviceId + QLatin1Char(' ') + QString::fromLatin1(write.data.toHex());
        return list;
    }
};

} // namespace BlufinProbe

#include "BlufinProbe.moc"
