// Page addresses from devices, pages and the catalogue: the navigation and system-browser checks
// and the page key that page matching compares.
#include "FuzzSupport.h"
#include "form/PageAddressPolicy.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    KelvarinFuzz::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString address = QString::fromUtf8(KelvarinFuzz::bytes(data, size));
    PageAddressPolicy::mayNavigate(address);
    PageAddressPolicy::mayOpenExternally(address);
    PageAddressPolicy::pageKey(QUrl(address));
    return 0;
}
