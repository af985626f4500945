#pragma once

#include "device/ProductInfo.h"

#include <QString>
#include <QVector>

class DeviceContext;

// Tab addresses of the main window, apart from any window: resolving a tab's unresolved address
// to the address a view loads, and reading a device's saved tab arrangement.
namespace TabAddresses {

// What an address is resolved against.
struct Inputs
{
    int area = 0; // RunEnv::area: 1 mainland China, 2 elsewhere
    bool useWebServer = false;
    int webServerPort = 6001;
    QString dataFolder;      // the application's data folder
    bool hasContext = false; // a device context is given
    QString productName;     // its product's name (the device's page folder)
};

// The inputs of the running program for the context (which may be null).
Inputs currentInputs(DeviceContext *context);

// The loadable address: an http(s) address with a host unchanged; any other address with a
// scheme ("javascript:", "data:", "file:", "http:" without a host ...) empty; a root-relative one
// ("./...") below the page root; any other below the device's folder when that exists, else
// below "common" (inner web server) or the page root itself. Pages of the inner web server come
// as "http://127.0.0.1:<port>/...", pages of the data folder as "file://<root>/...".
// Empty in, empty out.
QString resolve(const QString &urlPath, const Inputs &inputs);

// The product name as a folder below the page root, or empty when it is not one path component
// (empty, ".", "..", or holding "/", "\" or NUL).
QString deviceFolder(const QString &productName);

// The saved arrangement of a device with the model number: the "tabArr" tabs of the JSON object
// when its "tabModel" is that model and the array is not empty; else nothing.
QVector<DeviceTab> savedTabs(const QString &tabInfo, int model);

// Whether a catalogue tab is the device tab: its tabId is empty or contains "device" (any case).
bool isDeviceTabId(const QString &tabId);

} // namespace TabAddresses
