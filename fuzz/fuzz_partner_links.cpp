// The partner page addresses built from a device's serial number (a device report) and a
// catalogue address: every partner scheme and the key-action query, one input each.
// Input: the serial number, a line break, the address.
#include "FuzzSupport.h"
#include "device/mouse/common/PartnerLinks.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    KelvarinFuzz::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = KelvarinFuzz::bytes(data, size);
    const int cut = input.indexOf('\n');
    PartnerLinks::Identity identity;
    identity.deviceId = QString::fromUtf8(cut < 0 ? input : input.left(cut));
    identity.model = 43;
    identity.pcId = QStringLiteral("00:11:22:33:44:55");
    identity.timestamp = 1700000000000;
    identity.version = QStringLiteral("2.1.0");
    const QString address = cut < 0 ? QString() : QString::fromUtf8(input.mid(cut + 1));

    PartnerPages::Partner partner;
    partner.code = QStringLiteral("partner");
    partner.key = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWX");
    partner.token = QStringLiteral("token");
    partner.source = QStringLiteral("source");
    for (int row = 0; row <= PartnerPages::PartnerCount + 1; ++row)
        (void)PartnerLinks::pageUrl(address, row, partner, identity);
    (void)PartnerLinks::keyUrl(address, true, partner.key, identity);
    (void)PartnerLinks::keyUrl(address, false, QString(), identity);
    return 0;
}
