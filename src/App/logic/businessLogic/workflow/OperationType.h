#pragma once

#include <QMetaType>

// The operation a voice work-flow step stands for, as it travels in queued signals.
enum OperationType
{
    OperationNone = 0,
};

Q_DECLARE_METATYPE(OperationType)
