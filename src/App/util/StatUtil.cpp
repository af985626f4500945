#include "util/StatUtil.h"

#include "QsLog.h"
#include "RunEnv.h"
#include "browser/PageScript.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QThread>

namespace {

const QString timeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

QMutex observerMutex;
StatUtil::Observer observer;
// Installed from a static initialiser of the browser library: kept in function-local statics.
QMutex &accessMutex()
{
    static QMutex mutex;
    return mutex;
}

StatUtil::PageAccess &pageAccess()
{
    static StatUtil::PageAccess access;
    return access;
}

StatUtil::PageAccess currentPageAccess()
{
    QMutexLocker lock(&accessMutex());
    return pageAccess();
}

thread_local bool t_sending = false;

// Sets the thread's sending flag for its lifetime.
class SendingScope
{
public:
    SendingScope() { t_sending = true; }
    ~SendingScope() { t_sending = false; }
    SendingScope(const SendingScope &) = delete;
    SendingScope &operator=(const SendingScope &) = delete;
};

// A text value inside single quotes.
QString quoted(const QString &value)
{
    return PageScript::escape(value);
}

// Replaces %1 … %N of the template in one pass, so a value that holds "%2" stays as it is.
QString fill(const QString &pattern, const QStringList &values)
{
    QString out;
    out.reserve(pattern.size() + 256);
    const int size = pattern.size();
    for (int i = 0; i < size; ++i) {
        const QChar c = pattern.at(i);
        if (c != QLatin1Char('%') || i + 1 >= size || !pattern.at(i + 1).isDigit()) {
            out += c;
            continue;
        }
        int index = pattern.at(i + 1).digitValue();
        int used = 1;
        if (i + 2 < size && pattern.at(i + 2).isDigit()) {
            const int two = index * 10 + pattern.at(i + 2).digitValue();
            if (two <= values.size()) {
                index = two;
                used = 2;
            }
        }
        if (index < 1 || index > values.size()) {
            out += c;
            continue;
        }
        out += values.at(index - 1);
        i += used;
    }
    return out;
}

QString deviceTypeName(int type)
{
    switch (type) {
    case 0:
        return QStringLiteral("pointer");
    case 1:
        return QStringLiteral("mouse");
    default:
        return QStringLiteral("other");
    }
}

bool isGuiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

bool isRegistered(DeviceContext *device)
{
    if (!device)
        return false;
    if (RunEnv::currentDevice == device)
        return true;
    const auto devices = RunEnv::devicesCopy();
    for (DeviceContext *registered : devices) {
        if (registered == device)
            return true;
    }
    return false;
}

// The alive token of a device found registered (taken under the registry lock, which keeps a
// registered context alive); an expired token otherwise.
std::weak_ptr<int> registeredToken(DeviceContext *device)
{
    if (!device)
        return {};
    QMutexLocker lock(&RunEnv::registryMutex);
    if (RunEnv::currentDevice == device || RunEnv::devices.values().contains(device))
        return device->aliveToken();
    return {};
}

// On the GUI thread: resolves widget and device, fills the common fields and runs the script.
void deliver(StatUtil::StatEvent &event, DeviceContext *device, CefViewWidget *widget, const QString &time)
{
    if (!widget)
        widget = RunEnv::deviceWebView;
    if (!widget) {
        QLOG_DEBUG() << "Failed to send stat event - Widget is nullptr";
        return;
    }
    if (!device)
        device = RunEnv::currentDevice;
    if (!device) {
        QLOG_DEBUG() << "Failed to send stat event - device is nullptr";
        return;
    }
    const DeviceHardwareInfo *record = device->device;
    const ProductInfoPtr product = device->productInfo();
    event.deviceSn = record ? record->serialNumber.load() : QString();
    event.model = QString::number(record ? int(record->model) : DeviceHardwareInfo::UnknownModel);
    event.deviceType = deviceTypeName(device->deviceType);
    event.productCode = product ? product->name : QString();
    event.productName = product ? product->displayName : QString();
    event.appType = QStringLiteral("kelvarin");
    event.time = time;
    event.userId = QString();

    const QString script = StatUtil::deliveryScript(event);
    QLOG_DEBUG() << qUtf8Printable(QStringLiteral("Run Script - ") + script);
    const StatUtil::PageAccess access = currentPageAccess();
    // The script declares a constant: run at the top level, every later event in the same page
    // would fail on its redeclaration. A block gives each run its own scope.
    if (access.runScript)
        access.runScript(widget, QLatin1Char('{') + script + QLatin1Char('}'));
}

} // namespace

StatUtil::StatEvent::StatEvent(const QString &eventName) : eventName(eventName) {}

StatUtil::StatEvent::~StatEvent() = default;

QString StatUtil::StatEvent::commonFields() const
{
    return fill(QStringLiteral("pemor_data_devicesn:'%1', pemor_data_time:'%2', pemor_data_userid:'%3', "
                               "pemor_stat_model:'%4', pemor_stat_devicetype:'%5', pemor_stat_apptype:'%6', "
                               "pemor_stat_productcode:'%7', pemor_stat_productname:'%8'"),
                {quoted(deviceSn), quoted(time), quoted(userId), quoted(model), quoted(deviceType),
                 quoted(appType), quoted(productCode), quoted(productName)});
}

StatUtil::LoginEvent::LoginEvent() : StatEvent(QStringLiteral("pemor_event_login")) {}

QString StatUtil::LoginEvent::toText() const
{
    return fill(
        QStringLiteral("{ %1,pemor_event_name:'%2', pemor_stat_logintype:'%3', pemor_stat_os:'%4', "
                       "pemor_stat_os_datawith:'%5', pemor_stat_cpuarch:'%6', pemor_stat_version:'%7', "
                       "pemor_data_location:'%8', pemor_data_ip:'%9', pemor_data_remark:'%10'}"),
        {commonFields(), quoted(eventName), quoted(loginType), quoted(os), quoted(osDataWidth),
         quoted(cpuArch), quoted(version), quoted(location), quoted(ip), quoted(remark)});
}

std::unique_ptr<StatUtil::StatEvent> StatUtil::LoginEvent::clone() const
{
    return std::make_unique<LoginEvent>(*this);
}

StatUtil::FunctionEvent::FunctionEvent() : StatEvent(QStringLiteral("pemor_event_function")) {}

QString StatUtil::FunctionEvent::toText() const
{
    return fill(QStringLiteral("{ %1,pemor_event_name:'%2',pemor_stat_function:'%3', pemor_data_start:'%4', "
                               "pemor_data_end:'%5', pemor_data_duration:%6, pemor_data_context:'%7', "
                               "pemor_data_location:'%8', pemor_data_ip:'%9'}"),
                {commonFields(), quoted(eventName), quoted(function), quoted(start), quoted(end),
                 QString::number(duration), quoted(context), quoted(location), quoted(ip)});
}

std::unique_ptr<StatUtil::StatEvent> StatUtil::FunctionEvent::clone() const
{
    return std::make_unique<FunctionEvent>(*this);
}

StatUtil::UsageEvent::UsageEvent() : StatEvent(QStringLiteral("pemor_event_usage")) {}

QString StatUtil::UsageEvent::toText() const
{
    return fill(QStringLiteral("{ %1, pemor_event_name:'%2',pemor_stat_interfacetype:'%3', "
                               "pemor_stat_usagetype:'%4', pemor_stat_option:'%5', pemor_data_usage:%6, "
                               "pemor_data_unit:'%7',pemor_data_ip:'%8', pemor_data_location:'%9', "
                               "pemor_stat_interface_appid:'%10', pemor_stat_function:'%11'}"),
                {commonFields(), quoted(eventName), quoted(interfaceType), quoted(usageType), quoted(option),
                 QString::number(usage), quoted(unit), quoted(ip), quoted(location), quoted(interfaceAppId),
                 quoted(function)});
}

std::unique_ptr<StatUtil::StatEvent> StatUtil::UsageEvent::clone() const
{
    return std::make_unique<UsageEvent>(*this);
}

StatUtil::ErrorEvent::ErrorEvent() : StatEvent(QStringLiteral("pemor_event_error")) {}

QString StatUtil::ErrorEvent::toText() const
{
    return fill(
        QStringLiteral("{ %1,pemor_event_name:'%2',pemor_stat_version:'%3', pemor_stat_os:'%4', "
                       "pemor_stat_remark:'%5', pemor_stat_errorcode:'%6', pemor_stat_errormessage:'%7', "
                       "pemor_stat_errortype:'%8', pemor_data_location:'%9', pemor_data_ip:'%10'}"),
        {commonFields(), quoted(eventName), quoted(version), quoted(os), quoted(remark), quoted(errorCode),
         quoted(errorMessage), quoted(errorType), quoted(location), quoted(ip)});
}

std::unique_ptr<StatUtil::StatEvent> StatUtil::ErrorEvent::clone() const
{
    return std::make_unique<ErrorEvent>(*this);
}

QString StatUtil::deliveryScript(const StatEvent &event)
{
    return QStringLiteral("\n        const { sendStatEvent } = window;\n        sendStatEvent('") +
           quoted(event.eventName) + QStringLiteral("', ") + event.toText() + QStringLiteral(");\n    ");
}

bool StatUtil::isSending()
{
    return t_sending;
}

void StatUtil::sendStatEvent(StatEvent *event, DeviceContext *device, CefViewWidget *widget)
{
    if (!event || t_sending)
        return;
    SendingScope sending;
    Observer seen;
    {
        QMutexLocker lock(&observerMutex);
        seen = observer;
    }
    if (seen)
        seen(*event);

    const QString time = QDateTime::currentDateTime().toString(timeFormat);
    if (isGuiThread()) {
        deliver(*event, device, widget, time);
        return;
    }
    // The GUI thread owns the views and deletes the devices: the event travels as a copy and
    // both are looked at only there.
    std::shared_ptr<StatEvent> copy(event->clone());
    const bool widgetGiven = widget != nullptr;
    const StatUtil::PageAccess access = currentPageAccess();
    QPointer<QObject> guardedWidget(widget && access.object ? access.object(widget) : nullptr);
    // The device's token, taken where it is found registered; the delivery checks it.
    const std::weak_ptr<int> alive = registeredToken(device);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [copy, device, alive, widget, widgetGiven, guardedWidget, time] {
            SendingScope sending;
            if (widgetGiven && !guardedWidget) {
                QLOG_DEBUG() << "Failed to send stat event - Widget is nullptr";
                return;
            }
            if (device && (!DeviceContext::isAlive(alive, "stat event") || !isRegistered(device))) {
                QLOG_DEBUG() << "Failed to send stat event - device is nullptr";
                return;
            }
            deliver(*copy, device, widgetGiven ? widget : nullptr, time);
        },
        Qt::QueuedConnection);
}

QString StatUtil::functionName(int functionType)
{
    static const QHash<int, QString> names{
        {0, QStringLiteral("录音")},        {1, QStringLiteral("录音")},
        {2, QStringLiteral("光标")},        {3, QStringLiteral("放大镜")},
        {4, QStringLiteral("聚光灯")},      {5, QStringLiteral("M键")},
        {6, QStringLiteral("音量")},        {7, QStringLiteral("语音打字")},
        {8, QStringLiteral("翻译打字")},    {9, QStringLiteral("截屏翻译")},
        {10, QStringLiteral("划词翻译")},   {11, QStringLiteral("回车")},
        {12, QStringLiteral("回退")},       {13, QStringLiteral("鼠标灵敏度")},
        {14, QStringLiteral("返回桌面")},   {15, QStringLiteral("自定义快捷键")},
        {16, QStringLiteral("语音搜索")},   {17, QStringLiteral("一键百度")},
        {18, QStringLiteral("切换窗口")},   {19, QStringLiteral("一键打开网页")},
        {20, QStringLiteral("多通道切换")}, {21, QStringLiteral("AI页面")},
        {22, QStringLiteral("会议助手")},   {36, QStringLiteral("打开超级搜索")}};
    return names.value(functionType, QStringLiteral("其他"));
}

void StatUtil::sendFunctionEvent(int functionType, const QDateTime &start, const QDateTime &end,
                                 DeviceContext *device, CefViewWidget *widget)
{
    sendFunctionEventNamed(functionName(functionType), start, end, device, widget);
}

void StatUtil::sendFunctionEventNamed(const QString &functionName, const QDateTime &start,
                                      const QDateTime &end, DeviceContext *device, CefViewWidget *widget)
{
    FunctionEvent event;
    event.function = functionName;
    event.start = start.isValid() ? start.toString(timeFormat) : QString();
    event.end = end.isValid() ? end.toString(timeFormat) : QString();
    event.duration = start.isValid() && end.isValid() ? int(start.secsTo(end)) : 0;
    event.location = RunEnv::location;
    event.ip = RunEnv::ip;
    sendStatEvent(&event, device, widget);
}

void StatUtil::sendUsageEvent(const QString &interfaceType, const QString &usageType, int usage,
                              const QString &unit, const QString &interfaceAppId, const QString &function,
                              DeviceContext *device, CefViewWidget *widget)
{
    sendUsageEventWithOption(interfaceType, usageType, usage, unit, interfaceAppId, function, QString(),
                             device, widget);
}

void StatUtil::sendUsageEventWithOption(const QString &interfaceType, const QString &usageType, int usage,
                                        const QString &unit, const QString &interfaceAppId,
                                        const QString &function, const QString &option, DeviceContext *device,
                                        CefViewWidget *widget)
{
    UsageEvent event;
    event.interfaceType = interfaceType;
    event.usageType = usageType;
    event.option = option;
    event.usage = usage;
    event.unit = unit;
    event.ip = RunEnv::ip;
    event.location = RunEnv::location;
    event.interfaceAppId = interfaceAppId;
    event.function = function;
    sendStatEvent(&event, device, widget);
}

void StatUtil::setPageAccess(PageAccess access)
{
    QMutexLocker lock(&accessMutex());
    pageAccess() = std::move(access);
}

void StatUtil::setObserver(Observer newObserver)
{
    QMutexLocker lock(&observerMutex);
    observer = std::move(newObserver);
}
