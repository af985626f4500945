#pragma once

#include "CommExport.h"

#include <QThread>

// A thread the program starts. Each one gets an alternate signal stack of its own as it starts,
// so that a fatal signal caused by a stack overflow still has room to be handled (and reported).
// Every thread of the program is one of these, or calls giveSignalStack() first thing.
class COMM_EXPORT ProgramThread : public QThread
{
    Q_OBJECT
public:
    explicit ProgramThread(QObject *parent = nullptr);

    // Gives the calling thread an alternate signal stack unless it has one already; the stack is
    // released when the thread ends. False when none could be set.
    static bool giveSignalStack();
};
