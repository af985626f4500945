#include "FakeUsbOtaDevice.h"

namespace KelvarinTest {

FakeUsbOtaDevice::FakeUsbOtaDevice(FakeHidDevice &hid, quint32 base, quint32 version)
    : m_hid(hid), m_base(base), m_version(version)
{
    m_hid.setResponder([this](const QByteArray &frame) { return reply(frame); });
}

FakeUsbOtaDevice::~FakeUsbOtaDevice()
{
    m_hid.setResponder(FakeHidDevice::Responder());
}

QByteArray FakeUsbOtaDevice::answer(int code, quint32 value)
{
    QByteArray report(64, '\0');
    report[0] = char(code);
    report[1] = char(code);
    for (int i = 0; i < 4; ++i)
        report[4 + i] = char(value >> (8 * i));
    return report;
}

QByteArray FakeUsbOtaDevice::probeAnswer()
{
    QByteArray report(64, '\0');
    report.replace(0, 4, QByteArray::fromHex("0a000102"));
    return report;
}

void FakeUsbOtaDevice::setOverride(Override override)
{
    m_override = std::move(override);
}

int FakeUsbOtaDevice::count(int code) const
{
    return code >= 0 && code < 16 ? m_counts[code].load() : 0;
}

QList<QByteArray> FakeUsbOtaDevice::frames(int code) const
{
    QList<QByteArray> result;
    for (const QByteArray &frame : m_hid.writes()) {
        if (frame.size() > 1 && uint8_t(frame.at(1)) == code)
            result << frame;
    }
    return result;
}

QList<QByteArray> FakeUsbOtaDevice::reply(const QByteArray &frame)
{
    if (frame.size() < 2)
        return {};
    const int code = uint8_t(frame.at(1));
    const int nth = code < 16 ? ++m_counts[code] : 0;
    QList<QByteArray> replies;
    if (m_override && m_override(code, nth, &replies))
        return replies;
    switch (code) {
    case 0x0a:
        return {probeAnswer()};
    case 1:
        return {answer(1, m_base)};
    case 2:
        return {answer(2, m_version)};
    case 3:
    case 5:
    case 9:
        return {answer(code)};
    default:
        return {};
    }
}

} // namespace KelvarinTest
