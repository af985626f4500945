// Frames per second of a whole USB-HID firmware update of the largest image (983040 bytes)
// through the engine (each answer paces the next frame; the 1 ms tick is the fallback), against
// a fake device that answers at once, beside a bare write-and-read loop of as many frames over
// the same fake backend. The ratio is the cost of the queued report delivery and of the engine.
#include "BenchRow.h"
#include "FakeHidDevice.h"
#include "FakeUsbOtaDevice.h"
#include "device/DeviceHardwareInfo.h"
#include "logic/common/HidHelper.h"
#include "logic/common/UsbOtaHelper.h"
#include "logic/common/UsbOtaProtocol.h"
#include "util/VerifiedFirmware.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

void dropTraces(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qUtf8Printable(message));
}

KelvarinTest::FakeHidInterface otaInterface()
{
    KelvarinTest::FakeHidInterface info;
    info.vendorId = 0x1234;
    info.productId = 0x5678;
    info.product = QStringLiteral("Mouse OTA");
    info.interfaceNumber = 1;
    return info;
}

void report(const char *what, int frames, qint64 nanoseconds)
{
    const double seconds = nanoseconds / 1e9;
    std::printf("%-36s %7d frames  %9.1f ms  %10.0f frames/s\n", what, frames, seconds * 1000.0,
                frames / seconds);
}

} // namespace

int main(int argc, char *argv[])
{
    qInstallMessageHandler(dropTraces);
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QByteArray image(UsbOtaProtocol::MaxImageSize, '\0');
    for (int i = 0; i < image.size(); ++i)
        image[i] = char(i * 31 + 7);
    VerifiedFirmware firmware;
    firmware.path = dir.filePath(QStringLiteral("largest.bin"));
    QFile file(firmware.path);
    if (!file.open(QIODevice::WriteOnly) || file.write(image) != image.size())
        return 1;
    file.close();
    firmware.size = image.size();
    firmware.md5 = QCryptographicHash::hash(image, QCryptographicHash::Md5).toHex();
    firmware.model = 7;

    // The engine.
    qint64 engineNs = 0;
    int engineFrames = 0;
    {
        KelvarinTest::FakeHidScope hid;
        KelvarinTest::FakeUsbOtaDevice ota(hid.add(otaInterface()));
        DeviceHardwareInfo device;
        device.vendorId = 0x1234;
        device.productId = 0x5678;
        device.model = 7;
        UsbOtaHelper engine;
        int last = 0;
        QObject::connect(&engine, &UsbOtaHelper::upgradeProgress, [&](int value) {
            last = value;
            if (value == 100 || value < 0)
                app.quit();
        });
        QElapsedTimer timer;
        timer.start();
        engine.openUsb(firmware, device);
        app.exec();
        engineNs = timer.nsecsElapsed();
        if (last != 100) {
            std::fprintf(stderr, "the update failed\n");
            return 1;
        }
        engineFrames = ota.hid().writes().size();
    }

    // The bare loop: write a frame, read its answer.
    qint64 bareNs = 0;
    {
        KelvarinTest::FakeHidScope hid;
        KelvarinTest::FakeUsbOtaDevice ota(hid.add(otaInterface()));
        HidHelper *helper = HidHelper::instance();
        hid_device *handle = helper->backend()->openPath(ota.hid().info().path.toLocal8Bit().constData());
        if (!handle)
            return 1;
        const QByteArray frame = UsbOtaProtocol::outputReport(QByteArray::fromHex("054000"));
        unsigned char answer[64];
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < engineFrames; ++i) {
            helper->write(handle, reinterpret_cast<const unsigned char *>(frame.constData()),
                          size_t(frame.size()));
            if (helper->readTimeout(handle, answer, sizeof answer, 500) != int(sizeof answer))
                return 1;
        }
        bareNs = timer.nsecsElapsed();
        helper->close(handle);
    }

    report("engine", engineFrames, engineNs);
    report("bare write and read", engineFrames, bareNs);
    std::printf("engine / bare time ratio: %.1f\n", double(engineNs) / double(bareNs));
    benchRow("USB firmware update frames vs bare write and read", engineFrames / (engineNs / 1e9),
             engineFrames / (bareNs / 1e9), "/s", Better::Higher);
    return 0;
}
