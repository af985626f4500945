#pragma once

#include "device/AtomicValue.h"

#include <QList>
#include <QMap>
#include <QMutex>
#include <QRect>
#include <QString>

#include <atomic>
#include <memory>

class CefViewWidget;
class DeviceContext;
class IDeviceListener;
class ProductInfo;
class QFile;
class QScreen;
class QTextStream;
class VoiceTestDialog;

// One step by which a device was recognised.
struct DeviceTag
{
    int status = 0;
    QString text;
    // 0 detection, 1 first reply, 2 valid reply value, 3 product match.
    int step = 0;
};

// The state of the running program that many parts share. Static members only.
//
// The three registries are keyed by device key and do not own what they point to. Every access
// holds registryMutex; code that walks a registry takes a copy under the mutex (the *Copy()
// functions) and walks the copy, so no lock is held while it calls into a context or listener.
// No code holds registryMutex while it waits for a device, the network or another thread.
//
// Every structure that bridge workers read has one owner lock, taken by every writer and by
// every reader off the writer's thread, or it is replaced as an immutable snapshot that readers
// hold by shared pointer; nothing published is rewritten in place. currentDevice is written on
// the GUI thread under registryMutex (cleared in the same locked section that removes its
// context from the registries) and read under it elsewhere; a DeviceContext* found there is
// used under the lock only (see DeviceContext). The other value and pointer members are
// written on the GUI thread; those read on other threads are atomic or locked values: location
// and ip (locked), foundFirmware, webTabCount and bleKeyPressed (atomic), the Bluetooth dump
// (blueToothDumpMutex). area, edition, screen, screenRect, scalePercent, deviceWebView and
// voiceTestDialog are written on the GUI thread.
class RunEnv
{
public:
    RunEnv() = delete;

    // Sales area: 0 not decided yet, 1 mainland China, 2 elsewhere.
    static int area;
    static QString edition;
    // The device whose pages the main window shows.
    static DeviceContext *currentDevice;
    static QScreen *screen;
    // The available geometry of the main window's screen, and that screen's logical DPI as a
    // percentage of 96 (truncated); 100 until the main window has measured a screen.
    static QRect screenRect;
    static int scalePercent;
    static std::atomic_bool foundFirmware;
    // The number of tabs of the main window's tab widget; the main window keeps it current, the
    // device logics read it on their key threads.
    static std::atomic_int webTabCount;
    // The second byte of the last Bluetooth LE device report was not zero. Written on the GUI
    // thread, read by device logic on listener threads.
    static std::atomic_bool bleKeyPressed;
    static CefViewWidget *deviceWebView;
    static VoiceTestDialog *voiceTestDialog;
    // The region and address the server saw; written once the answer arrives, read by
    // statistics events on any thread.
    static LockedValue<QString> location;
    static LockedValue<QString> ip;
    // The open Bluetooth dump and its text stream; opened, closed and written (any thread)
    // under blueToothDumpMutex.
    static QFile *blueToothDumpFile;
    static QTextStream *blueToothDumpStream;
    static QMutex blueToothDumpMutex;

    static QMutex registryMutex;
    static QMap<QString, DeviceContext *> devices;
    static QMap<QString, IDeviceListener *> listeners;
    static QMap<QString, QList<DeviceTag>> deviceTags;
    static constexpr int MaxDeviceTags = 64;

    static QMap<QString, DeviceContext *> devicesCopy();
    static QMap<QString, IDeviceListener *> listenersCopy();
    static QMap<QString, QList<DeviceTag>> deviceTagsCopy();

    // Appends a step to the tag list of the context's device key; nothing when the key has no
    // list yet (steps are recorded only for devices a monitor has entered), when the same step
    // with the same text is there already, or when the list holds MaxDeviceTags.
    static void markDeviceTag(DeviceContext *context, const QString &text, int status, int step);
    // The context runs a voice function and another registered context runs one too.
    static bool isVoiceBusyOnOtherDevice(DeviceContext *context);
    // The context registered under the key; with an empty key the first in key order whose
    // product is not marked; or null.
    static DeviceContext *findDevice(const QString &key);
    // The current device's product record, read under registryMutex (null without a current
    // device or before it is recognised); for any thread.
    static std::shared_ptr<ProductInfo> currentProduct();
    static bool isBlueToothScanning();
    static bool isVoiceTestMode();
    // Keeps "GRPC_PROXY" in line with the area and the proxy setting while a device is current:
    // area 1 sets the configured proxy (with "http://" in front when it lacks a scheme), area 2
    // removes the variable.
    static void setGoogleProxy();
    // Sets "GRPC_PROXY" to the proxy server setting ("http://" in front when it does not begin
    // with "http"); an empty setting leaves the variable as it is. The logged proxy is masked.
    static void setGoogleProxyVariable();

    // Diagnostic dumps into files below the data folder; GUI thread.
    static void writeDeviceConfigDoc();
    static void dumpCurrentDevice();
    static void dumpListeners();
    static void dumpUsbDevices();
    static void dumpLanguageConfig();
    // Arranges a scan log for every Bluetooth scan from now on, then starts a scan.
    static void dumpBlueToothDevices();
    static void openBlueToothDump();
    static void closeBlueToothDump();
};
