#pragma once

#include <QSharedPointer>
#include <QString>

class DeviceContext;

// What a work-flow record carries.
enum NodeType : int
{
    NodeType_Device = 0, // payload: QByteArray of 16-bit PCM
    NodeType_Asr = 1,    // payload: AsrResult
    NodeType_Typing = 2,
    NodeType_VoiceSearch = 3,
    NodeType_Recording = 4,
    NodeType_Unknown = 5
};

// The name of the type ("NodeType_Asr" ...); "NodeType(<n>)" for a value outside the enumeration.
QString nodeTypeName(NodeType type);

// The record pushed from node to node, always held through a QSharedPointer. The payload belongs
// to the producer and is valid only while the push that carries the record runs: a stage that
// keeps anything copies it.
class WorkData
{
public:
    explicit WorkData(DeviceContext *context) : context(context) {}

    // True when the record is of the expected type; otherwise a DEBUG line names both types.
    bool isType(NodeType expected) const;

    NodeType nodeType = NodeType_Unknown;
    DeviceContext *context = nullptr; // not owned
    void *payload = nullptr;          // not owned
    // The producer's run the record belongs to (a number the producer is given); 0 for none.
    quint64 source = 0;
};

using WorkDataPtr = QSharedPointer<WorkData>;
