// The edition vendor's download-list reply through the upgrade client's evaluation. The first
// byte picks the product key and the device model; the rest is the reply text.
#include "logic/client/UpgradeClient.h"

#include <QString>
#include <QUrl>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    static const QString keys[] = {QStringLiteral("Shenvo_Tovix_Windows"),
                                   UpgradeClient::modelMatchedProductKey(), QString()};
    const QString key = keys[data[0] % 3];
    const QString model = (data[0] & 0x80) ? QStringLiteral("12") : QStringLiteral("-1");
    const QString reply = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), int(size - 1));
    const UpgradeClient::DriverListVerdict verdict =
        UpgradeClient::evaluateDriverList(reply, key, QStringLiteral("612"), model);
    // A chosen package always has an https address (the scheme in any letter case) and a checksum.
    if (verdict.code == 0 &&
        (QUrl(verdict.downloadUrl).scheme() != QLatin1String("https") || verdict.hashCode.isEmpty()))
        __builtin_trap();
    if (verdict.code != 0 && verdict.code != 1)
        __builtin_trap();
    return 0;
}
