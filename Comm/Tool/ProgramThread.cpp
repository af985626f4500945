#include "ProgramThread.h"

#include <csignal>
#include <memory>

namespace {

constexpr size_t signalStackSize = 64 * 1024;

// The calling thread's own alternate signal stack, switched off and freed as the thread ends.
struct SignalStack
{
    std::unique_ptr<char[]> memory;

    ~SignalStack()
    {
        if (!memory)
            return;
        stack_t current{};
        if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == memory.get()) {
            stack_t off{};
            off.ss_flags = SS_DISABLE;
            sigaltstack(&off, nullptr);
        }
    }
};

thread_local SignalStack signalStack;

} // namespace

ProgramThread::ProgramThread(QObject *parent) : QThread(parent)
{
    // Emitted on the new thread itself, before its run() starts.
    connect(this, &QThread::started, this, &ProgramThread::giveSignalStack, Qt::DirectConnection);
}

bool ProgramThread::giveSignalStack()
{
    stack_t current{};
    if (sigaltstack(nullptr, &current) != 0)
        return false;
    if (!(current.ss_flags & SS_DISABLE))
        return true;
    signalStack.memory.reset(new char[signalStackSize]);
    stack_t own{};
    own.ss_sp = signalStack.memory.get();
    own.ss_size = signalStackSize;
    if (sigaltstack(&own, nullptr) != 0) {
        signalStack.memory.reset();
        return false;
    }
    return true;
}
