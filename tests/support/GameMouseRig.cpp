#include "GameMouseRig.h"

#include "RunEnv.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "logic/businessLogic/monitor/GameDevListener.h"
#include "logic/common/HidHelper.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QTest>

namespace KelvarinTest {

QByteArray gameInformationReport(int sensor)
{
    QByteArray bytes(64, '\0');
    bytes.replace(4, 3, "GM9");
    bytes[24] = static_cast<char>(sensor & 0xFF);
    bytes[25] = static_cast<char>(sensor >> 8);
    return bytes;
}

QByteArray gameStateReport(const std::function<void(QByteArray &)> &set)
{
    QByteArray bytes(64, '\0');
    bytes[2] = 0x01;
    bytes[3] = 0x3C;
    bytes[5] = 80;
    bytes[6] = 0x20;
    bytes[8] = 0x01;
    bytes[9] = 0x10;
    bytes[10] = 0x01;
    bytes[25] = 1;
    bytes[26] = 0x7F;
    bytes[27] = 0x01;
    bytes[28] = 0x45;
    bytes[29] = 0x67;
    for (int i = 32; i <= 38; ++i)
        bytes[i] = 0x25;
    bytes[50] = 0x5A; // not interpreted, sent back unchanged
    if (set)
        set(bytes);
    return bytes;
}

QByteArray gameSentinelReport()
{
    QByteArray bytes(64, '\0');
    bytes[2] = 0x07;
    return bytes;
}

QByteArray gameConfigOf(const QByteArray &stateReport)
{
    return QByteArray::fromHex("0055aa02") + char(stateReport.at(3) - 2) + stateReport.mid(6, 58) + '\0';
}

GameMouseRig::GameMouseRig(int sensor, const QByteArray &firstState)
    : device(hid.add({QString(), 0x046D, 0x00BA, QString(), 0x100, QStringLiteral("Maker"),
                      QStringLiteral("Game Mouse"), 0xff00}))
{
    device.replyTo(QByteArray::fromHex("0055aa00"), {gameInformationReport(sensor)}, true);
    device.replyTo(QByteArray::fromHex("0055aa01"), {firstState}, true);
    const HidEnumeration list = HidHelper::instance()->enumerate(0, 0);
    DeviceHardwareInfo probe(*list.begin());
    HidHelper::instance()->open(&probe);
    context = new DeviceContext();
    context->device = new DeviceHardwareInfo(probe);
    context->device->setGameDevice(true);
    listener = new GameDevListener(context);
    listener->setTiming({20, 0, 0, 5000});
    context->listener = listener;
    signals_ = std::make_unique<ListenerSignals>(listener);
    QMutexLocker lock(&RunEnv::registryMutex);
    RunEnv::listeners.insert(probe.key, listener);
    RunEnv::deviceTags.insert(probe.key, {});
}

GameMouseRig::~GameMouseRig()
{
    delete context;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool GameMouseRig::startAndRecognise()
{
    listener->startListen();
    return QTest::qWaitFor([this] { return !signals_->newDevices.isEmpty(); }, 5000);
}

bool GameMouseRig::feed(const QList<QByteArray> &reports)
{
    for (const QByteArray &report : reports)
        device.queueReport(report);
    device.queueReport(gameSentinelReport());
    if (!device.waitUntilRead())
        return false;
    QCoreApplication::processEvents();
    return true;
}

} // namespace KelvarinTest
