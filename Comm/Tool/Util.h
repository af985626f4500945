#pragma once

#include "CommExport.h"

#include <functional>

class QObject;
class QThread;

// Runs jobs on worker threads.
class COMM_EXPORT Util
{
public:
    // Runs the job on a new thread and returns that thread, already started, with the
    // calling thread's priority. With a context object, the context is moved to the new
    // thread first and the job is called through it; the context stays there afterwards.
    // When the job ends the thread quits and is deleted later by the calling thread's
    // event loop; the returned pointer is not valid beyond that. A job that throws is
    // logged at FATAL and ends its thread the same way.
    static QThread *runInThread(std::function<void()> job, QObject *context = nullptr);

    // Queues the job on the one shared background thread, started on first use. Jobs run
    // one after another in call order; a job that throws is logged at FATAL.
    static void runInBackgroundThread(std::function<void()> job);
};
