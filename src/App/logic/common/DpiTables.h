#pragma once

// The DPI step lists of the gaming mouse: five constant lists of eight values. Gear n of the
// mouse means entry n of the list its configuration names. Safe to use from any thread.
class DpiTables
{
public:
    static constexpr int ListCount = 5;
    static constexpr int GearCount = 8;

    static const DpiTables &instance();

    // The eight values of the list; null (and a warning) for an index outside 0 to 4.
    const int *list(int index) const;
    // The DPI value of the gear in the list; -1 (and a warning) when either is out of range.
    int value(int index, int gear) const;

private:
    DpiTables();
    DpiTables(const DpiTables &) = delete;
    DpiTables &operator=(const DpiTables &) = delete;

    const int *m_lists[ListCount];
};
