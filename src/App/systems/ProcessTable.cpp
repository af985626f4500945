#include "systems/IProcessTable.h"
#include "systems/linux/ProcProcessTable.h"

#include <atomic>

namespace ProcessTable {
std::atomic<IProcessTable *> installed{nullptr};
} // namespace ProcessTable

IProcessTable *IProcessTable::instance()
{
    if (IProcessTable *table = ProcessTable::installed.load())
        return table;
    static ProcProcessTable system;
    return &system;
}

void IProcessTable::setInstance(IProcessTable *table)
{
    ProcessTable::installed.store(table);
}
