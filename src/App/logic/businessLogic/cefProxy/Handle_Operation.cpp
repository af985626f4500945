#include "logic/businessLogic/cefProxy/Handle_Operation.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "RunEnv.h"
#include "config/Configurations.h"
#include "config/InstallationDefaults.h"
#include "config/MouseSetting.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/IDeviceLogic.h"
#include "device/ProductInfo.h"
#include "device/mouse/common/MouseDevice.h"
#include "form/IMainWindow.h"
#include "form/PageAddressPolicy.h"
#include "form/TabAddresses.h"
#include "form/dialog/ShortcutkeyDialog.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "logic/businessLogic/monitor/BlueToothMonitor.h"
#include "logic/businessLogic/monitor/HidMonitor.h"
#include "orm/http/HttpRedaction.h"
#include "systems/IOsHelper.h"
#include "systems/OsHelperWin.h"
#include "util/AppHelper.h"
#include "util/FirmwareUpgradeHelper.h"
#include "util/LocalSocketHelper.h"
#include "util/LogTracker.h"
#include "util/NetworkMonitor.h"
#include "util/UpgradeHelper.h"

#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace {

using Items = Handle_Operation::Items;

QMutex seamMutex;
Handle_Operation::Dialogs installedDialogs;
std::function<QDateTime()> installedClock;

QDateTime now()
{
    QMutexLocker lock(&seamMutex);
    return installedClock ? installedClock() : QDateTime::currentDateTime();
}

QString ui(const char *key, const char *text)
{
    return LangHelper::getUIString(QLatin1String(key), QString::fromUtf8(text));
}

QString oneLine(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString oneLine(const QJsonArray &array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

QString openFile()
{
    Handle_Operation::Dialogs dialogs;
    {
        QMutexLocker lock(&seamMutex);
        dialogs = installedDialogs;
    }
    const QString caption = ui("xzwjhzcx", "选择文件或者程序");
    if (dialogs.openFile)
        return dialogs.openFile(caption);
    return QFileDialog::getOpenFileName(nullptr, caption, QString());
}

QString chooseFolder()
{
    Handle_Operation::Dialogs dialogs;
    {
        QMutexLocker lock(&seamMutex);
        dialogs = installedDialogs;
    }
    const QString caption = ui("xzml", "选择目录");
    if (dialogs.chooseFolder)
        return dialogs.chooseFolder(caption);
    return QFileDialog::getExistingDirectory(nullptr, caption, QString(), QFileDialog::ShowDirsOnly);
}

// What a method needs of the current device, copied under the registry lock.
struct DeviceCopy
{
    bool present = false;
    int model = 0;
    int firmwareVersion = 0;
    QString key;
    bool showShortcutkeyBtn = false;
    QVector<DeviceTab> tabs;
    QString authCode;
};

DeviceCopy currentCopy()
{
    DeviceCopy copy;
    QMutexLocker lock(&RunEnv::registryMutex);
    DeviceContext *context = RunEnv::currentDevice;
    if (!context)
        return copy;
    copy.present = true;
    if (context->device) {
        copy.model = context->device->model.load();
        copy.firmwareVersion = context->device->firmwareVersion.load();
        copy.key = context->device->key;
    }
    if (const ProductInfoPtr product = context->productInfo()) {
        copy.showShortcutkeyBtn = product->showShortcutkeyBtn;
        copy.tabs = product->tabs;
    }
    copy.authCode = context->oauthId.load();
    return copy;
}

// Sets a text field of the current device's settings when they are a mouse's (or a keyboard's).
void setMouseSettingText(const QString &name, const QString &text)
{
    QMutexLocker lock(&RunEnv::registryMutex);
    DeviceContext *context = RunEnv::currentDevice;
    if (auto *setting = context ? dynamic_cast<MouseSetting *>(context->setting) : nullptr)
        setting->setText(name, text);
}

QString mouseSettingText(const QString &name)
{
    QMutexLocker lock(&RunEnv::registryMutex);
    DeviceContext *context = RunEnv::currentDevice;
    if (auto *setting = context ? dynamic_cast<MouseSetting *>(context->setting) : nullptr)
        return setting->read(name).toString();
    return QString();
}

QString quenloHost()
{
    const QString host = Configurations::get()->value(QStringLiteral("/Setting/QuenloHost")).toString();
    return host.isEmpty() ? InstallationDefaults::quenloHost() : host;
}

Handle_Operation handleOperation;

} // namespace

Handle_Operation *Handle_Operation::instance()
{
    return &handleOperation;
}

void Handle_Operation::setDialogs(Dialogs dialogs)
{
    QMutexLocker lock(&seamMutex);
    installedDialogs = std::move(dialogs);
}

void Handle_Operation::setClock(std::function<QDateTime()> clock)
{
    QMutexLocker lock(&seamMutex);
    installedClock = std::move(clock);
}

// ---- The methods ----

RestfulResult Handle_Operation::btnSearchDevice()
{
    RestfulResult result(QStringLiteral("operation/btnSearchDevice"));
    // Each device leaves through the main window, which keeps its current device valid.
    if (auto *window = qobject_cast<IMainWindow *>(AppHelper::getInstance()->mainWindowObject())) {
        for (DeviceContext *context : RunEnv::devicesCopy()) {
            if (context)
                window->removeDevice(context);
        }
    } else {
        QLOG_WARN() << "No main window: the devices stay";
    }
    // The monitors live on the GUI thread: both scans are queued there.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        []() {
            if (!Configurations::get()->snapshot().blueToothOff && BlueToothMonitor::isSupported()) {
                LogTracker tracker(QStringLiteral("Run BlueToothMonitor"), QsLogging::DebugLevel);
                try {
                    BlueToothMonitor::getInstance()->start(false);
                } catch (const std::exception &e) {
                    QLOG_ERROR() << "The Bluetooth LE scan did not start:" << e.what();
                }
            }
            HidMonitor::instance()->scan();
        },
        Qt::QueuedConnection);
    return result.success(QStringLiteral("设置成功"));
}

RestfulResult Handle_Operation::aiPageList()
{
    RestfulResult result(QStringLiteral("operation/aiPageList"));
    const DeviceCopy device = currentCopy();
    if (!device.present)
        return result.error(1, QStringLiteral("操作取消!"));
    QVector<DeviceTab> saved;
    const QString stored = mouseSettingText(QStringLiteral("mTab_info"));
    if (!stored.isEmpty()) {
        const QJsonObject object = QJsonDocument::fromJson(stored.toUtf8()).object();
        const QJsonArray array = object.value(QStringLiteral("tabArr")).toArray();
        if (!array.isEmpty() &&
            object.value(QStringLiteral("tabModel")).toVariant().toInt() == device.model) {
            for (const QJsonValue &value : array) {
                DeviceTab tab;
                tab.fromJson(value.toObject());
                saved.append(tab);
            }
        }
    }
    QJsonArray list;
    for (int i = 1; i < device.tabs.size(); ++i) {
        const DeviceTab &tab = device.tabs.at(i);
        const bool stored = std::any_of(saved.cbegin(), saved.cend(),
                                        [&tab](const DeviceTab &s) { return s.url == tab.url; });
        if (!stored)
            list.append(tab.toJson());
    }
    for (const DeviceTab &tab : saved)
        list.append(tab.toJson());
    return result.success(QStringLiteral("成功"), oneLine(list));
}

RestfulResult Handle_Operation::setAiPageList(const Items &items)
{
    RestfulResult result(QStringLiteral("operation/setAiPageList"));
    if (items.isEmpty())
        return result.error(1, QStringLiteral("请求没有参数"));
    if (!items.contains(QStringLiteral("list")))
        return result.success(QStringLiteral("成功获取"));
    const QByteArray text = items.value(QStringLiteral("list")).toString().toUtf8();
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    const QJsonDocument document = decoded ? QJsonDocument::fromJson(*decoded) : QJsonDocument();
    if (!document.isArray()) {
        // A bad list keeps the stored order.
        QLOG_WARN() << "operation/setAiPageList: the list is no Base64 JSON array";
        return result.error(1, QStringLiteral("请求参数错误"));
    }
    TabAddresses::Inputs inputs;
    {
        QMutexLocker lock(&RunEnv::registryMutex);
        inputs = TabAddresses::currentInputs(RunEnv::currentDevice);
    }
    for (const QJsonValue &value : document.array()) {
        DeviceTab tab;
        tab.fromJson(value.toObject());
        if (tab.url.isEmpty())
            continue;
        const QString address = TabAddresses::resolve(tab.url, inputs);
        if (!PageAddressPolicy::mayNavigate(address)) {
            // Every tab of the list is loaded into a page view.
            QLOG_WARN() << "operation/setAiPageList: tab address refused, list not stored:"
                        << HttpRedaction::url(tab.url);
            return result.error(1, QStringLiteral("请求参数错误"));
        }
    }
    const DeviceCopy device = currentCopy();
    if (device.present)
        setMouseSettingText(QStringLiteral("mTab_info"),
                            oneLine(QJsonObject{{QStringLiteral("tabModel"), device.model},
                                                {QStringLiteral("tabArr"), document.array()}}));
    AppHelper::invokeMainWindow("reloadWebTab");
    return result.success(QStringLiteral("成功获取"));
}

RestfulResult Handle_Operation::oneKeyDetect()
{
    RestfulResult result(QStringLiteral("operation/oneKeyDetect"));
    QLOG_DEBUG() << "一键检测 - 开始";
    int group = 0;
    int status = -1;
    bool rawdata = false;
    {
        QMutexLocker lock(&RunEnv::registryMutex);
        if (DeviceContext *context = RunEnv::currentDevice) {
            const DeviceIdentifierPtr ident = context->deviceIdent();
            rawdata = ident && ident->isRawdata;
        }
    }
    const auto failure = [&](const char *message) {
        return result.success(QString::fromUtf8(message),
                              oneLine(QJsonObject{{QStringLiteral("deviceCode"), group},
                                                  {QStringLiteral("deviceError"), status},
                                                  {QStringLiteral("desc"), statusText(status)}}));
    };
    if (!rawdata && !instance()->checkMicrophone(&group, &status, nullptr))
        return failure("麦克风错误");
    if (!instance()->checkNetwrok(&group, &status, nullptr)) {
        QLOG_DEBUG() << "checkNetwrok result:" << false;
        return failure("网络错误");
    }
    QLOG_DEBUG() << "一键检测 - 完成";
    return result.success(QStringLiteral("一键检测完成"));
}

Handle_Operation::Handle_Operation()
{
    IDistributor *registry = IDistributor::instance();
    const auto add = [registry](const char *name, const char *description, bool synchronous,
                                std::function<RestfulResult(const Items &)> body) {
        registry->registerMethod(
            QLatin1String(name), QString::fromUtf8(description),
            [body](QList<QVariant> *, QMap<QString, QVariant> *items) {
                return body(items ? *items : Items());
            },
            synchronous);
    };
    const bool gui = true;
    const bool worker = false;

    add("operation/openDialog", "打开对话框并获取结果", gui, [](const Items &items) {
        RestfulResult result(QStringLiteral("operation/openDialog"));
        if (!items.contains(QStringLiteral("type")))
            return result.error(1, QStringLiteral("参数传入错误, 请传入type"));
        const QString type = items.value(QStringLiteral("type")).toString();
        QString path;
        if (type.compare(QLatin1String("file"), Qt::CaseInsensitive) == 0)
            path = openFile();
        else if (type.compare(QLatin1String("folder"), Qt::CaseInsensitive) == 0)
            path = chooseFolder();
        return result.success(QStringLiteral("成功获取"),
                              oneLine(QJsonObject{{QStringLiteral("path"), path}}));
    });
    add("operation/oneKeyOpenFile", "一键开文件", gui, [](const Items &) {
        RestfulResult result(QStringLiteral("operation/oneKeyOpenFile"));
        const QString path = openFile();
        if (path.isEmpty())
            return result.error(1, QStringLiteral("操作取消!"));
        setMouseSettingText(QStringLiteral("fileLocation"), path);
        return result.success(QStringLiteral("成功获取"),
                              oneLine(QJsonObject{{QStringLiteral("path"), path}}));
    });
    add("operation/openPath", "打开文件目录", gui, [](const Items &items) {
        RestfulResult result(QStringLiteral("operation/openPath"));
        if (!items.contains(QStringLiteral("path")))
            return result.error(1, QStringLiteral("参数传入错误, 请传入path"));
        const QString path = items.value(QStringLiteral("path")).toString();
        const bool isOpenFile = !items.contains(QStringLiteral("isOpenFile")) ||
                                IDistributor::truth(items.value(QStringLiteral("isOpenFile")));
        // The file itself, or the folder that holds it; no script, no shell.
        AppHelper::openLocalPath(isOpenFile ? path : QFileInfo(path).absolutePath());
        return result.success(QStringLiteral("成功获取"));
    });
    add("operation/recordPath", "获取录音文件目录", gui, [](const Items &) {
        RestfulResult result(QStringLiteral("operation/recordPath"));
        return result.success(QStringLiteral("成功获取"),
                              oneLine(QJsonObject{{QStringLiteral("path"),
                                                   Configurations::get()->snapshot().defaultRecordPath}}));
    });
    add("operation/setRecordPath", "设置录音文件目录", gui, [](const Items &) {
        RestfulResult result(QStringLiteral("operation/setRecordPath"));
        const QString path = chooseFolder();
        if (path.isEmpty())
            return result.error(1, QStringLiteral("操作取消!"));
        Configurations::get()->setDefaultRecordPath(path);
        return result.success(QStringLiteral("成功获取"),
                              oneLine(QJsonObject{{QStringLiteral("path"), path}}));
    });
    add("operation/openRecordPath", "打开录音文件目录", gui, [](const Items &) {
        RestfulResult result(QStringLiteral("operation/openRecordPath"));
        const QString folder = Configurations::get()->snapshot().defaultRecordPath;
        if (!AppHelper::openLocalPath(folder)) {
            QLOG_ERROR() << "目录打开失败 " + folder;
            return result.error(1, QStringLiteral("操作取消!"));
        }
        return result.success(QStringLiteral("成功获取"));
    });
    add("operation/oneKeyDetect", "一键检测", gui, [](const Items &) { return oneKeyDetect(); });
    add("operation/shortcutKey", "获取快捷键", gui, [](const Items &items) {
        RestfulResult result(QStringLiteral("operation/shortcutKey"));
        const bool showOptions = currentCopy().showShortcutkeyBtn;
        const bool hasValue = items.contains(QStringLiteral("settingValue"));
        const QString name = items.value(QStringLiteral("settingName")).toString();
        const QString value = items.value(QStringLiteral("settingValue")).toString();
        Dialogs dialogs;
        {
            QMutexLocker lock(&seamMutex);
            dialogs = installedDialogs;
        }
        QString shortcut;
        bool accepted = false;
        if (dialogs.shortcut) {
            accepted = dialogs.shortcut(showOptions, hasValue ? &name : nullptr, hasValue ? &value : nullptr,
                                        shortcut);
        } else {
            ShortcutkeyDialog dialog(showOptions);
            if (hasValue)
                dialog.setShortcut(name, value);
            accepted = dialog.exec() == QDialog::Accepted;
            shortcut = dialog.keyName();
        }
        if (!accepted)
            return result.error(1, ui("i18n_cancelSetting", "取消设置"));
        return result.success(QStringLiteral("设置成功"),
                              oneLine(QJsonObject{{QStringLiteral("shortcutKey"), shortcut}}));
    });
    add("operation/btnSearchDevice", "搜寻设备", gui, [](const Items &) { return btnSearchDevice(); });
    add("operation/upgradeFirmware", "升级固件", gui, [](const Items &) {
        RestfulResult result(QStringLiteral("operation/upgradeFirmware"));
        const DeviceCopy device = currentCopy();
        if (device.present)
            FirmwareUpgradeHelper::instance()->checkFirmwareSync(device.model, device.firmwareVersion, true,
                                                                 device.key);
        return result.success(QStringLiteral("设置成功"));
    });
    add("operation/findFirmware", "本地升级固件", worker, [](const Items &) {
        RestfulResult result(QStringLiteral("operation/findFirmware"));
        return result.success(
            QStringLiteral("设置成功"),
            oneLine(QJsonObject{{QStringLiteral("foundFirmware"), RunEnv::foundFirmware.load()}}));
    });
    add("operation/checkStatusList", "状态列表", worker, [](const Items &) {
        RestfulResult result(QStringLiteral("operation/checkStatusList"));
        QJsonArray lines;
        instance()->collectStatusList(lines);
        return result.success(QStringLiteral("成功获取"), oneLine(lines));
    });
    add("operation/checkUpdate", "检查更新", gui, [](const Items &) {
        RestfulResult result(QStringLiteral("operation/checkUpdate"));
        UpgradeHelper::instance()->checkUpdate(false, false);
        return result.success(QString());
    });
    add("operation/aiPageList", "获取Ai功能页", worker, [](const Items &) { return aiPageList(); });
    add("operation/setAiPageList", "设置Ai功能页", worker,
        [](const Items &items) { return setAiPageList(items); });
    add("operation/openTamix", "打开Tamix", worker, [](const Items &) {
        RestfulResult result(QStringLiteral("operation/openTamix"));
        QElapsedTimer timer;
        timer.start();
        AppHelper::callProgram(QStringLiteral("/Tamix/Velcor/Velcor.exe"));
        QLOG_DEBUG() << "Tamix程序打开用时 : " << timer.elapsed() / 1000 << " s";
        QThread::msleep(1000);
        const DeviceCopy device = currentCopy();
        if (device.present) {
            // The helper lives on the GUI thread.
            QMetaObject::invokeMethod(
                LocalSocketHelper::instance(),
                [code = device.authCode]() { LocalSocketHelper::instance()->sendAuthCode(code); },
                Qt::QueuedConnection);
        }
        return result.success(QStringLiteral("成功获取"), QStringLiteral("{}"));
    });
    add("operation/openSettings", "打开设置", gui, [](const Items &) {
        RestfulResult result(QStringLiteral("operation/openSettings"));
        AppHelper::invokeMainWindow("onOpenSetting");
        return result.success(QString());
    });
    add("operation/setNeedRecord", "开启录音", gui, [](const Items &items) {
        RestfulResult result(QStringLiteral("operation/setNeedRecord"));
        if (items.isEmpty())
            return result.error(1, QStringLiteral("请求没有参数"));
        if (items.contains(QStringLiteral("enable")))
            Configurations::get()->setEnableRawFileSave(
                IDistributor::truth(items.value(QStringLiteral("enable"))));
        return result.success(QString());
    });
    add("operation/getNeedRecord", "开启录音", gui, [](const Items &) {
        RestfulResult result(QStringLiteral("operation/getNeedRecord"));
        return result.success(QStringLiteral("成功发送"),
                              oneLine(QJsonObject{{QStringLiteral("NeedRecord"),
                                                   Configurations::get()->snapshot().enableRawFileSave}}));
    });
    add("operation/refreshPage", "页面刷新", gui, [](const Items &) {
        RestfulResult result(QStringLiteral("operation/refreshPage"));
        AppHelper::invokeMainWindow("refreshPage");
        return result.success(QStringLiteral("成功发送"), QStringLiteral("{}"));
    });
    add("operation/openQuenlo", "打开Quenlo", worker, [](const Items &) {
        RestfulResult result(QStringLiteral("operation/openQuenlo"));
        const DeviceCopy device = currentCopy();
        if (!device.present)
            return result.error(1, QStringLiteral("操作取消!"));
        const QString host = quenloHost();
        int found = -1;
        for (int i = 0; i < device.tabs.size(); ++i) {
            if (!host.isEmpty() && device.tabs.at(i).url.contains(host, Qt::CaseInsensitive))
                found = i;
        }
        if (found >= 0) {
            QObject *window = AppHelper::getInstance()->mainWindowObject();
            if (window)
                QMetaObject::invokeMethod(window, "changeToTheAiView", Qt::QueuedConnection,
                                          Q_ARG(int, found), Q_ARG(QString, QString()));
        }
        return result.success(QStringLiteral("成功获取"), QJsonObject());
    });
}

// ---- One-key detection ----

QString Handle_Operation::statusText(int code)
{
    switch (code) {
    case -1:
        return ui("un_known_err", "未知错误");
    case 1:
        return ui("net_err", "网络错误");
    case 2:
        return ui("svr_err", "服务器错误");
    case 3:
        return ui("local_time_err", "本地时间错误");
    case 4:
        return ui("mic_no_voice", "麦克风禁音");
    case 5:
        return ui("mic_disable", "麦克风禁用");
    case 6:
        return ui("mic_no_found", "未找到麦克风");
    case 7:
        return ui("mic_limit", "无麦克风权限");
    case 8:
        return ui("svr_close", "音频服务关闭");
    case 10:
        return LangHelper::getUIString(AppHelper::transferServerHost(), QStringLiteral("接口服务访问失败"));
    default:
        return QString();
    }
}

void Handle_Operation::appendStatusItem(QJsonArray &lines, const QString &text, bool status)
{
    lines.append(
        QJsonObject{{QStringLiteral("timestamp"), now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))},
                    {QStringLiteral("item"), text},
                    {QStringLiteral("status"), status}});
}

bool Handle_Operation::checkMicrophone(int *group, int *status, CheckResultMap *results)
{
    const auto fail = [&](int code, const char *key, const char *text) {
        *group = 1;
        *status = code;
        if (results)
            results->insert(ui(key, text), false);
    };
    IOsHelper *os = OsHelperWin::getInstance();
    if (!os->IsAudioServiceRunning()) {
        fail(8, "svr_close", "音频服务关闭");
        if (!results)
            return false;
    } else if (results) {
        results->insert(ui("svr_open", "音频服务已开启"), true);
    }
    if (!os->CheckMicrophonePermission()) {
        fail(7, "mic_limit", "无麦克风权限");
        if (!results)
            return false;
    } else if (results) {
        results->insert(ui("mic_enable", "麦克风已开启"), true);
    }
    QAudioDeviceInfo input;
    {
        QMutexLocker lock(&RunEnv::registryMutex);
        DeviceContext *context = RunEnv::currentDevice;
        if (context && context->isBluetooth())
            return true;
        // Without a device (or its logic) the default input is checked.
        input = context && context->logic ? context->logic->getAudioDevice()
                                          : QAudioDeviceInfo::defaultInputDevice();
    }
    if (input.isNull()) {
        fail(6, "mic_no_found", "未找到麦克风");
        if (!results)
            return false;
    } else {
        QAudioFormat format;
        format.setSampleRate(16000);
        format.setChannelCount(1);
        format.setSampleSize(16);
        format.setCodec(QStringLiteral("audio/pcm"));
        format.setByteOrder(QAudioFormat::LittleEndian);
        format.setSampleType(QAudioFormat::SignedInt);
        if (!input.isFormatSupported(format)) {
            fail(5, "mic_disable", "麦克风禁用");
            if (!results)
                return false;
        }
    }
    if (os->IsMicrophoneMuted()) {
        fail(4, "mic_no_voice", "麦克风禁音");
        return false;
    }
    return true;
}

bool Handle_Operation::checkNetwrok(int *group, int *status, CheckResultMap *results)
{
    if (Configurations::get()->snapshot().noNetworkModel)
        return true;
    if (!NetworkMonitor::checkNetworkAvailable()) {
        *group = 2;
        *status = 1;
        if (results)
            results->insert(statusText(1), false);
        return false;
    }
    if (results)
        results->insert(ui("in_net", "接入网络"), true);
    QLOG_DEBUG() << "client ping  baidu or google ok!";
    QLOG_INFO() << "client ping  baidu or google ok!";
    const bool passed =
        checkAppServerNetwrok(group, status, results) && checkTransferServer(group, status, results);
    QLOG_DEBUG() << "一键检测已完成!";
    return passed;
}

namespace {

struct ServerReply
{
    bool answered = false;
    QString error;
    QByteArray date;
    QByteArray body;
};

ServerReply getWithin(const QString &url, int timeoutMs)
{
    ServerReply answer;
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(url)));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, reply, &QNetworkReply::abort);
    if (!reply->isFinished())
        loop.exec();
    answer.answered = reply->error() == QNetworkReply::NoError;
    answer.error = reply->errorString();
    answer.date = reply->rawHeader("Date");
    answer.body = reply->readAll();
    reply->deleteLater();
    return answer;
}

// Records a failed server check: its status code and that code's text as a failed line.
bool failCheck(int code, int *status, Handle_Operation::CheckResultMap *results)
{
    *status = code;
    if (results)
        results->insert(Handle_Operation::statusText(code), false);
    return false;
}

struct CheckedReply
{
    int failure = 0; // the failing status code, 0 when the reply passed
    ServerReply reply;
};

// The common start of a server check: the server answers, its Date header parses and its clock
// is within the tolerance (recorded as a passed line).
CheckedReply fetchClockChecked(const QString &url, const char *check, int badDateCode,
                               Handle_Operation::CheckResultMap *results)
{
    QLOG_DEBUG() << url << "is started.";
    CheckedReply checked;
    checked.reply = getWithin(url, Handle_Operation::serverTimeoutMs);
    if (!checked.reply.answered) {
        QLOG_DEBUG() << check << "error:" << checked.reply.error;
        checked.failure = -1;
        return checked;
    }
    QLOG_DEBUG() << url << "is available.";
    const QDateTime server = QDateTime::fromString(QString::fromLatin1(checked.reply.date), Qt::RFC2822Date);
    if (!server.isValid()) {
        QLOG_DEBUG() << "Invalid QDateTime format!";
        checked.failure = badDateCode;
        return checked;
    }
    if (qAbs(server.secsTo(now())) > Handle_Operation::clockToleranceS) {
        QLOG_DEBUG() << "服务器时间与本地电脑时间不一致!";
        checked.failure = 3;
        return checked;
    }
    if (results)
        results->insert(ui("local_time_scss", "服务器时间验证成功"), true);
    return checked;
}

} // namespace

bool Handle_Operation::checkAppServerNetwrok(int *group, int *status, CheckResultMap *results)
{
    *group = 2;
    *status = 2;
    const CheckedReply checked = fetchClockChecked(
        AppHelper::getApiBaseUrl() + QStringLiteral("api-product/ipBlack/getClientIpAddress"),
        "checkAppServerNetwrok", 2, results);
    if (checked.failure)
        return failCheck(checked.failure, status, results);
    const QJsonDocument document = QJsonDocument::fromJson(checked.reply.body);
    if (!document.isObject()) {
        QLOG_DEBUG() << "checkAppServerNetwrok error:" << statusText(2);
        return failCheck(2, status, results);
    }
    const QJsonValue rc = document.object().value(QStringLiteral("rc"));
    const QString data = document.object().value(QStringLiteral("data")).toString();
    if (rc.isString() && rc.toString() == QLatin1String("0") && !QHostAddress(data).isNull()) {
        QLOG_DEBUG() << "checkAppServerNetwrok ok ,rc: " << rc.toString() << " ,ip: " << data;
        QLOG_INFO() << "checkAppServerNetwrok ok ,rc: " << rc.toString() << " ,ip: " << data;
        return true;
    }
    QLOG_DEBUG() << "checkAppServerNetwrok error:" << statusText(2);
    return failCheck(2, status, results);
}

bool Handle_Operation::checkTransferServer(int *group, int *status, CheckResultMap *results)
{
    *group = 2;
    *status = 10;
    const CheckedReply checked =
        fetchClockChecked(AppHelper::getTransferBaseUrl() + QStringLiteral("translate/heartbeatDetection"),
                          "checkTransferServer", -1, results);
    if (checked.failure)
        return failCheck(checked.failure, status, results);
    const QJsonDocument document = QJsonDocument::fromJson(checked.reply.body);
    const QJsonValue code = document.object().value(QStringLiteral("resp_code"));
    if (document.isObject() && code.isString() && code.toString() == QLatin1String("0")) {
        QLOG_DEBUG() << "checkTransferServer ok, resp_code: " << code.toString();
        QLOG_INFO() << "checkTransferServer ok, resp_code: " << code.toString();
        return true;
    }
    QLOG_ERROR() << "checkTransferServer error:" << code.toVariant().toString()
                 << document.object().value(QStringLiteral("resp_msg")).toString();
    return failCheck(10, status, results);
}

void Handle_Operation::collectStatusList(QJsonArray &lines)
{
    appendStatusItem(
        lines, QStringLiteral("%1: %2").arg(ui("program_path", "程序路径"), AppHelper::GetAppDataPath()),
        true);
    const bool autoStart = OsHelperWin::getInstance()->isAutoStart();
    appendStatusItem(lines,
                     QStringLiteral("%1: %2").arg(ui("i18n_programStr", "程序"),
                                                  autoStart ? ui("auto_start", "开机启动")
                                                            : ui("no_auto_start", "开机不启动")),
                     autoStart);
    bool rawdata = false;
    {
        QMutexLocker lock(&RunEnv::registryMutex);
        DeviceContext *context = RunEnv::currentDevice;
        if (!context) {
            lock.unlock();
            appendStatusItem(lines, ui("no_device", "未找到设备"), false);
            return;
        }
        const DeviceIdentifierPtr ident = context->deviceIdent();
        rawdata = ident && ident->isRawdata;
        int pid = 0;
        int vid = 0;
        int model = 0;
        DeiveStatus deviceStatus;
        if (context->device) {
            pid = context->device->productId;
            vid = context->device->vendorId;
            model = context->device->model.load();
            deviceStatus = context->device->currentStatus();
        }
        const ProductInfoPtr product = context->productInfo();
        if (!RunEnv::deviceTags.isEmpty()) {
            const QList<DeviceTag> tags = RunEnv::deviceTags.last();
            for (const DeviceTag &tag : tags) {
                QString text;
                switch (tag.step) {
                case 0:
                    text = QStringLiteral("%1 pid = 0x%2, vid = 0x%3")
                               .arg(ui("first_check_dev", "初步检测到设备"))
                               .arg(pid, 4, 16, QLatin1Char('0'))
                               .arg(vid, 4, 16, QLatin1Char('0'));
                    break;
                case 1:
                    text = ui("device_on_reply", "设备收到刷新回应");
                    break;
                case 2:
                    text = ui("reply_value_valid", "设备回应值有效");
                    break;
                case 3:
                    text = QStringLiteral("%1 : %2, model : %3")
                               .arg(ui("model_match", "设备匹配上产品"), product ? product->name : QString())
                               .arg(model);
                    break;
                default:
                    text = tag.text;
                }
                appendStatusItem(lines, text, tag.status != 0);
            }
        }
        if (context->deviceType == 1) {
            if (auto *mouse = qobject_cast<MouseDevice *>(context->logic))
                appendStatusItem(lines, QStringLiteral("DPI: %1").arg(mouse->currentDpi()), true);
        }
        appendStatusItem(lines, QStringLiteral("%1: %2").arg(ui("battery", "电量")).arg(deviceStatus.battery),
                         true);
    }
    CheckResultMap results;
    int group = 0;
    int status = -1;
    if (!rawdata)
        checkMicrophone(&group, &status, &results);
    const bool network = checkNetwrok(&group, &status, &results);
    for (auto it = results.cbegin(); it != results.cend(); ++it)
        appendStatusItem(lines, it.key(), it.value());
    if (network)
        appendStatusItem(lines, ui("connect_succ", "连接成功"), true);
    else
        appendStatusItem(lines, ui("connect_fail", "连接失败"), false);
}
