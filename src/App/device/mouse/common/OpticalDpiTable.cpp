#include "device/mouse/common/OpticalDpiTable.h"

const OpticalDpiTable &OpticalDpiTable::instance()
{
    static const OpticalDpiTable table;
    return table;
}

OpticalDpiTable::OpticalDpiTable()
{
    const QVector<Step> sensor1 = {{0, 600}, {1, 800}, {2, 1000}, {3, 1200}, {4, 1600}};
    m_rows = {
        {},
        sensor1,
        {{21, 800}, {32, 1200}, {42, 1600}, {63, 2400}},
        sensor1,
        {{0, 800}, {1, 1000}, {2, 1200}, {3, 1600}},
        {{0, 400}, {1, 600}, {2, 800}, {3, 1000}, {4, 1200}, {5, 1400}, {6, 1600}},
        {{14, 800}, {20, 1200}, {27, 1600}, {40, 2400}, {54, 3200}, {66, 4000}},
        {{16, 600}, {21, 800}, {26, 1000}, {32, 1200}, {42, 1600}, {48, 1800}, {63, 2400}},
        {},
        {{35, 800}, {70, 1600}, {104, 2400}, {127, 3000}},
        {{21, 800}, {42, 1600}, {63, 2400}, {84, 3200}, {131, 5000}},
        {{32, 1200}, {42, 1600}, {53, 2000}, {63, 2400}, {84, 3200}},
        {{16, 1600}, {20, 2000}, {24, 2400}, {32, 3200}, {40, 4000}},
        {{0, 800}, {3, 1600}, {5, 2400}, {6, 3200}},
    };
}

const QVector<OpticalDpiTable::Step> &OpticalDpiTable::steps(int sensorId) const
{
    static const QVector<Step> none;
    const int row = sensorId & 0x0F;
    return row < m_rows.size() ? m_rows.at(row) : none;
}

OpticalDpiTable::Match OpticalDpiTable::find(int sensorId, int code) const
{
    const QVector<Step> &row = steps(sensorId);
    if (row.isEmpty())
        return {-1, -1};
    for (int i = 0; i < row.size(); ++i) {
        if (row.at(i).code == code || (i + 1 < row.size() && row.at(i + 1).code > code))
            return {i, row.at(i).dpi};
    }
    return {0, 0};
}

const OpticalDpiTable::Step *OpticalDpiTable::stepOfDpi(int sensorId, int dpi) const
{
    const QVector<Step> &row = steps(sensorId);
    for (const Step &step : row) {
        if (step.dpi == dpi)
            return &step;
    }
    return nullptr;
}

QStringList OpticalDpiTable::dpiTexts(int sensorId) const
{
    QStringList texts;
    for (const Step &step : steps(sensorId))
        texts << QString::number(step.dpi);
    return texts;
}
