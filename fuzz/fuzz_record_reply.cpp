// The server's answer to a retried recording upload (its record id), and a stored recording text
// made readable for the recordings list.
#include "logic/businessLogic/cefProxy/Handle_Record.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    (void)Handle_Record::serverRecordId(bytes);
    (void)Handle_Record::readableContent(QString::fromUtf8(bytes));
    return 0;
}
