#pragma once

#include <QString>
#include <QVector>

// One running process: its id and the file name of its executable.
struct ProcessEntry
{
    qint64 pid = 0;
    QString executableName;
};

// The processes of the system.
class IProcessTable
{
public:
    virtual ~IProcessTable() = default;

    // Every process it can see, in the system's order; false when the list cannot be read.
    virtual bool snapshot(QVector<ProcessEntry> *processes) = 0;

    // The system's process table; tests may install their own (null restores it).
    static IProcessTable *instance();
    static void setInstance(IProcessTable *table);
};
