#pragma once

#include "systems/IProcessTable.h"

// The process table read from /proc. The name is the file name of the executable
// (not the 15-character "comm"); for a process whose executable link cannot be read
// (another user's), the file name of its first argument.
class ProcProcessTable : public IProcessTable
{
public:
    explicit ProcProcessTable(const QString &procRoot = QStringLiteral("/proc"));

    bool snapshot(QVector<ProcessEntry> *processes) override;

private:
    QString m_procRoot;
};
