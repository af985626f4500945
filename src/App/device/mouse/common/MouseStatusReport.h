#pragma once

#include <QString>

// The status part of a mouse's 32-byte report.
struct MouseStatusReport
{
    // The report must reach byte 9 (the last status byte).
    static constexpr int MinimumSize = 10;

    int battery = -1;
    int dpiCode = 0xFF;
    int sensorId = 0xFF;
    bool openUrl = false;
    bool light = false;

    // Reads a report; false (and the record untouched) for a report too short to hold the
    // status. The maker's own devices keep light and open-URL mode in bytes 6 and 9, others
    // in bits 1 and 2 of byte 1.
    static bool parse(const unsigned char *data, int size, bool makerDevice, MouseStatusReport *report);

    // The maker's own device: the manufacturer is the brand word in any letter case or the
    // maker's second manufacturer text exactly, or the service UUID holds the maker's service.
    static bool isMakerDevice(const QString &manufacturer, const QString &uuid);
};
