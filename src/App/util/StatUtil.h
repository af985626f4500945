#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class CefViewWidget;
class DeviceContext;

// Statistics events, handed to the current device's page: each event is written as a
// JavaScript object literal and passed to the page's global sendStatEvent(name, event).
class StatUtil
{
public:
    // One event: the common fields, filled by sendStatEvent, and the kind's own.
    class StatEvent
    {
    public:
        explicit StatEvent(const QString &eventName);
        virtual ~StatEvent();

        // The event as an object-literal text; every text value escaped for a quoted string.
        virtual QString toText() const = 0;
        // A copy of the whole event, for delivery on another thread.
        virtual std::unique_ptr<StatEvent> clone() const = 0;
        QString commonFields() const;

        QString eventName;
        QString model;
        QString deviceType;
        QString appType;
        QString deviceSn;
        QString time;
        QString userId;
        QString productCode;
        QString productName;
    };

    class LoginEvent : public StatEvent
    {
    public:
        LoginEvent();
        QString toText() const override;
        std::unique_ptr<StatEvent> clone() const override;

        QString loginType;
        QString os;
        QString osDataWidth;
        QString cpuArch;
        QString version;
        QString location;
        QString ip;
        QString remark;
    };

    class FunctionEvent : public StatEvent
    {
    public:
        FunctionEvent();
        QString toText() const override;
        std::unique_ptr<StatEvent> clone() const override;

        QString function;
        QString start;
        QString end;
        int duration = 0; // seconds
        QString context;
        QString location;
        QString ip;
    };

    class UsageEvent : public StatEvent
    {
    public:
        UsageEvent();
        QString toText() const override;
        std::unique_ptr<StatEvent> clone() const override;

        QString interfaceType;
        QString usageType;
        QString option;
        int usage = 0;
        QString unit;
        QString ip;
        QString location;
        QString interfaceAppId;
        QString function;
    };

    class ErrorEvent : public StatEvent
    {
    public:
        ErrorEvent();
        QString toText() const override;
        std::unique_ptr<StatEvent> clone() const override;

        QString version;
        QString os;
        QString remark;
        QString errorCode;
        QString errorMessage;
        QString errorType;
        QString location;
        QString ip;
    };

    // Fills the common fields from the device and runs the delivery script in the widget's page.
    // A null device or widget stands for the current device or its page. From another thread
    // the caller's values and the time are kept and the rest happens on the GUI thread, where
    // an explicit device is used only while it is still registered. An event raised on a thread
    // while that thread is sending one is dropped.
    static void sendStatEvent(StatEvent *event, DeviceContext *device, CefViewWidget *widget);
    // The script that hands the event to the page.
    static QString deliveryScript(const StatEvent &event);
    // True on a thread while it is sending an event.
    static bool isSending();

    static QString functionName(int functionType);
    static void sendFunctionEvent(int functionType, const QDateTime &start, const QDateTime &end,
                                  DeviceContext *device, CefViewWidget *widget);
    static void sendFunctionEventNamed(const QString &functionName, const QDateTime &start,
                                       const QDateTime &end, DeviceContext *device, CefViewWidget *widget);
    static void sendUsageEvent(const QString &interfaceType, const QString &usageType, int usage,
                               const QString &unit, const QString &interfaceAppId, const QString &function,
                               DeviceContext *device, CefViewWidget *widget);
    static void sendUsageEventWithOption(const QString &interfaceType, const QString &usageType, int usage,
                                         const QString &unit, const QString &interfaceAppId,
                                         const QString &function, const QString &option,
                                         DeviceContext *device, CefViewWidget *widget);

    // How the pages are reached; the embedded browser installs it. object gives the view as a
    // QObject (to notice its deletion), runScript runs a script in its page.
    struct PageAccess
    {
        std::function<QObject *(CefViewWidget *view)> object;
        std::function<void(CefViewWidget *view, const QString &script)> runScript;
    };
    static void setPageAccess(PageAccess access);

    // Sees every event handed to sendStatEvent, as the caller gave it, on the caller's thread
    // (diagnostics and tests); null removes it.
    using Observer = std::function<void(const StatEvent &event)>;
    static void setObserver(Observer observer);
};
