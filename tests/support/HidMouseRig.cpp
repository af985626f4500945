#include "HidMouseRig.h"

#include "DeviceTestSupport.h"
#include "config/BaseSetting.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/IDeviceFactory.h"
#include "device/mouse/common/MouseDevice.h"
#include "device/pointer/common/PointerDevice.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "logic/businessLogic/monitor/HidDeviceListener.h"
#include "logic/common/HidHelper.h"

#include <QCoreApplication>
#include <QTest>

namespace KelvarinTest {

namespace {

QByteArray mouseProduct(int voiceKeyFunction)
{
    return "\"device\":\"Test Mouse\","
           "\"identification\":[{\"vid\":\"1234\",\"pid\":\"5678\","
           "\"usagePage\":\"-1\",\"model\":7}],"
           "\"setting\":{\"voiceKeyLong_function\":" +
           QByteArray::number(voiceKeyFunction) + "}";
}

} // namespace

HidMouseRig::~HidMouseRig()
{
    disconnect();
}

QByteArray HidMouseRig::keyReport(int key)
{
    QByteArray bytes(32, '\0');
    bytes[0] = 0x0A;
    bytes[1] = 0x02;
    bytes[3] = 90;
    bytes[4] = 2;
    bytes[5] = static_cast<char>(key);
    bytes[7] = 0x71;
    return bytes;
}

bool HidMouseRig::connect(int functionType)
{
    return connectProduct(false, functionType);
}

bool HidMouseRig::connectPointer(int mKeyFunction)
{
    return connectProduct(true, mKeyFunction);
}

bool HidMouseRig::connectProduct(bool pointer, int functionType)
{
    disconnect();
    if (pointer) {
        // Only the pointer factory knows the ids.
        mouseFactory()->clearProducts();
        if (!loadProduct(factoryNamed(QStringLiteral("Pointer Factory")),
                         "\"device\":\"Test Pointer\",\"identification\":[{\"vid\":\"1234\",\"pid\":\"5678\","
                         "\"usagePage\":\"-1\",\"model\":7}]"))
            return false;
    } else {
        if (IDeviceFactory *pointers = factoryNamed(QStringLiteral("Pointer Factory")))
            pointers->clearProducts();
        QByteArray product = mouseProduct(functionType);
        if (recogniseBeforeAnswer)
            product += ",\"deviceCreateMode\":1";
        if (!loadMouseProduct(product))
            return false;
    }
    m_hid = std::make_unique<FakeHidScope>();
    device = &m_hid->add({QString(), 0x1234, 0x5678, QString(), 0x100, QStringLiteral("Maker"),
                          QStringLiteral("AI Mouse"), 0xff00});
    QByteArray identification = keyReport(0);
    identification[1] = 0x01;
    if (!recogniseBeforeAnswer)
        device->replyTo(QByteArray::fromHex("0a04a0"), {identification}, true);
    const HidEnumeration list = HidHelper::instance()->enumerate(0, 0);
    if (list.isEmpty())
        return false;
    DeviceHardwareInfo probe(*list.begin());
    if (!HidHelper::instance()->open(&probe))
        return false;
    context = new DeviceContext();
    context->device = new DeviceHardwareInfo(probe);
    auto *listener = new HidDeviceListener(context);
    listener->setTiming({5, 1, 0, 20});
    context->listener = listener;
    ListenerSignals signals_(listener);
    listener->startListen();
    if (!QTest::qWaitFor([&signals_] { return signals_.newDevices.size() == 1; }, 5000))
        return false;
    IDeviceLogic *logic = context->logic;
    const bool rightKind = pointer ? qobject_cast<PointerDevice *>(logic) != nullptr
                                   : qobject_cast<MouseDevice *>(logic) != nullptr;
    if (!rightKind || !context->setting)
        return false;
    // The stored settings of the device key outlive a run; the key's function is set here.
    if (pointer) {
        // The fixed function, not an entry of the M key's list.
        context->setting->setValue(QStringLiteral("mKey_functionIndex"), -1);
        context->setting->setValue(QStringLiteral("mKey_function"), functionType);
    } else {
        context->setting->setValue(QStringLiteral("voiceKeyLong_function"), functionType);
    }
    window = new FakeMainWindow;
    dispatcher = new FunctionImpl(window, context);
    QObject::connect(logic, &IDeviceLogic::invokeFunction, dispatcher, &FunctionImpl::invokeFunction);
    return true;
}

void HidMouseRig::disconnect()
{
    delete context;
    context = nullptr;
    dispatcher = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete window;
    window = nullptr;
    device = nullptr;
    m_hid.reset();
    clearRegistries();
}

} // namespace KelvarinTest
