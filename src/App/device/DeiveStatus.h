#pragma once

#include <QMetaType>
#include <QString>

// The status a device logic last reported for its device. Travels by value in variants and
// queued signals under the type names "DeiveStatus" and "HidDeiveStatus".
struct DeiveStatus
{
    int battery = -1; // -1: not reported
    int blueTooth = -1;
    int usb = 1;
    int wired = -1;
    int dpi = 0;
    int dpiIndex = -1;
    int ic = 0;
    int enableOpenUrl = -1;
    int enableLight = -1;
    bool received = false; // a status has been reported since the record was made

    // Compact JSON of the nine numbers ("received" is left out).
    QString toJson() const;
    // "battery : <battery> ,".
    QString toText() const;

    // Registers the type under its alias "HidDeiveStatus" (start-up).
    static void registerMetaTypes();
};

Q_DECLARE_METATYPE(DeiveStatus)
