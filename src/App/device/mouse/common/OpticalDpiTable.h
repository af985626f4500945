#pragma once

#include <QStringList>
#include <QVector>

// The DPI steps of each optical sensor a mouse reports. A sensor id selects a row by its low
// four bits; rows 0 and 8 and the ids 14 and 15 have no steps (nor has 0xFF, "no report yet").
class OpticalDpiTable
{
public:
    struct Step
    {
        unsigned char code; // the sensor's own code of the step
        int dpi;
    };

    // A step found for a reported code: index -1 and dpi -1 for a sensor without steps;
    // index 0 and dpi 0 for a code above the sensor's last step.
    struct Match
    {
        int index;
        int dpi;
    };

    static const OpticalDpiTable &instance();

    // The steps of the sensor in ascending order of code and value.
    const QVector<Step> &steps(int sensorId) const;
    // The step a reported code selects: the step with that code, else the highest step whose
    // code is below it (a code below the second step gives the first).
    Match find(int sensorId, int code) const;
    // The step with exactly this DPI value, or null.
    const Step *stepOfDpi(int sensorId, int dpi) const;
    // The decimal texts of the sensor's DPI values.
    QStringList dpiTexts(int sensorId) const;

private:
    OpticalDpiTable();

    QVector<QVector<Step>> m_rows;
};
