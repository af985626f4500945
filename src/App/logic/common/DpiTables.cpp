#include "logic/common/DpiTables.h"

#include "QsLog.h"

namespace DpiTablesImpl {

const int list0[DpiTables::GearCount] = {800, 1000, 1200, 1400, 1600, 1800, 2400, 3200};
const int list1[DpiTables::GearCount] = {800, 1200, 1600, 2000, 2400, 3200, 4000, 8000};
const int list2[DpiTables::GearCount] = {1200, 2000, 2400, 3000, 3600, 6400, 8000, 10000};
const int list3[DpiTables::GearCount] = {1200, 1600, 2400, 3200, 6400, 8000, 9000, 10000};
const int list4[DpiTables::GearCount] = {1200, 1600, 2400, 3200, 6400, 8000, 9600, 12000};

} // namespace DpiTablesImpl

const DpiTables &DpiTables::instance()
{
    static const DpiTables tables;
    return tables;
}

DpiTables::DpiTables()
    : m_lists{DpiTablesImpl::list0, DpiTablesImpl::list1, DpiTablesImpl::list2, DpiTablesImpl::list3,
              DpiTablesImpl::list4}
{}

const int *DpiTables::list(int index) const
{
    if (index < 0 || index >= ListCount) {
        QLOG_WARN() << "No DPI step list" << index;
        return nullptr;
    }
    return m_lists[index];
}

int DpiTables::value(int index, int gear) const
{
    const int *values = list(index);
    if (!values)
        return -1;
    if (gear < 0 || gear >= GearCount) {
        QLOG_WARN() << "No DPI gear" << gear;
        return -1;
    }
    return values[gear];
}
