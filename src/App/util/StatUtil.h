#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

class DeviceContext;
class QWidget;

// Usage and function events for the statistics service. The service's client installs the
// sinks; until then events are dropped.
class StatUtil
{
public:
    using UsageSink = std::function<void(const QString &interfaceType, const QString &usageType, int amount,
                                         const QString &unit, const QString &interfaceAppId,
                                         const QString &function, DeviceContext *device, QWidget *webView)>;
    using FunctionSink = std::function<void(int type, const QDateTime &start, const QDateTime &end,
                                            DeviceContext *context, QWidget *webView)>;

    // The statistics name of a function type; empty for a type without one.
    static QString functionName(int type);
    static void sendUsageEvent(const QString &interfaceType, const QString &usageType, int amount,
                               const QString &unit, const QString &interfaceAppId, const QString &function,
                               DeviceContext *device, QWidget *webView);
    static void sendFunctionEvent(int type, const QDateTime &start, const QDateTime &end,
                                  DeviceContext *context, QWidget *webView);

    static void setUsageSink(UsageSink sink);
    static void setFunctionSink(FunctionSink sink);
};
