#include "device/mouse/common/MouseCommands.h"

namespace MouseCommands {

QByteArray light(bool on)
{
    return QByteArray::fromHex(on ? "0a032101" : "0a032100");
}

QByteArray openUrl(bool on)
{
    return QByteArray::fromHex(on ? "0a032301" : "0a032300");
}

QByteArray indicator(bool on)
{
    return QByteArray::fromHex(on ? "0a032401" : "0a032400");
}

QByteArray dpi(unsigned char code)
{
    QByteArray command = QByteArray::fromHex("0a0322");
    command.append(static_cast<char>(code));
    return command;
}

} // namespace MouseCommands
