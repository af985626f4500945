// Object-storage error replies (XML error documents).
#include "logic/common/OssCloudHelper.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    OssCloudHelper::Error error;
    if (error.parse(QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size))))
        (void)QStringLiteral("PutObject fail: code: %1 , message: %2 ,requestId: %3")
            .arg(error.code, error.message, error.requestId);
    return 0;
}
