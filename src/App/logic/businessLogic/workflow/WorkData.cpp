#include "WorkData.h"

#include "QsLog.h"

QString nodeTypeName(NodeType type)
{
    switch (type) {
    case NodeType_Device:
        return QStringLiteral("NodeType_Device");
    case NodeType_Asr:
        return QStringLiteral("NodeType_Asr");
    case NodeType_Typing:
        return QStringLiteral("NodeType_Typing");
    case NodeType_VoiceSearch:
        return QStringLiteral("NodeType_VoiceSearch");
    case NodeType_Recording:
        return QStringLiteral("NodeType_Recording");
    case NodeType_Unknown:
        return QStringLiteral("NodeType_Unknown");
    }
    return QStringLiteral("NodeType(%1)").arg(static_cast<int>(type));
}

bool WorkData::isType(NodeType expected) const
{
    if (nodeType == expected)
        return true;
    QLOG_DEBUG() << "Expected data type is:" << qUtf8Printable(nodeTypeName(expected))
                 << ", but it is:" << qUtf8Printable(nodeTypeName(nodeType));
    return false;
}
