#include "RunEnv.h"

#include "QsLog.h"
#include "config/Configurations.h"
#include "config/Engines.h"
#include "config/InstallationDefaults.h"
#include "config/language/Languages.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/DeviceTexts.h"
#include "device/IDeviceFactory.h"
#include "device/IDeviceListener.h"
#include "logic/businessLogic/monitor/BlueToothMonitor.h"
#include "logic/common/HidHelper.h"
#include "qui/QUIHelper.h"
#include "qui/Toast.h"
#include "util/AppHelper.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QMutexLocker>
#include <QSaveFile>
#include <QTextStream>

#include <algorithm>
#include <functional>

namespace RunEnvDumps {

const QString Separator = QStringLiteral("------------------------------");

QString setting(const QString &key, const QString &fallback)
{
    const QString value = Configurations::get()->value(key).toString();
    return value.isEmpty() ? fallback : value;
}

QString deviceConfigDocUrl()
{
    return setting(QStringLiteral("/Setting/DeviceConfigDocUrl"), InstallationDefaults::deviceConfigDocUrl());
}

QString languageConfigDocUrl()
{
    return setting(QStringLiteral("/Setting/LanguageConfigDocUrl"),
                   InstallationDefaults::languageConfigDocUrl());
}

void reportFailure(const QString &path, const QString &reason)
{
    QLOG_ERROR() << qUtf8Printable(QStringLiteral("Failed to write dump ") + path + QStringLiteral(": ") +
                                   reason);
    Toast::showTip(1, QStringLiteral("保存失败: ") + path, 2000);
}

// Writes the file below the data folder whole or not at all, creating its folder. A failure is
// logged at ERROR and shown as a level-1 tip. The full path goes to *path.
bool writeFile(const QString &relativePath, const std::function<void(QTextStream &)> &write,
               QString *path = nullptr)
{
    const QString fileName = AppHelper::GetAppDataPath() + relativePath;
    if (path)
        *path = fileName;
    const QString folder = QFileInfo(fileName).absolutePath();
    if (!QDir().mkpath(folder)) {
        reportFailure(fileName, QStringLiteral("cannot create the folder"));
        return false;
    }
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        reportFailure(fileName, file.errorString());
        return false;
    }
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    write(stream);
    stream.flush();
    if (stream.status() != QTextStream::Ok) {
        file.cancelWriting();
        reportFailure(fileName, file.errorString());
        return false;
    }
    if (!file.commit()) {
        reportFailure(fileName, file.errorString());
        return false;
    }
    return true;
}

QString yesNo(bool value)
{
    return value ? QStringLiteral("是") : QStringLiteral("否");
}

// "code - name" of each UI language; none when the list is not a JSON array.
QStringList uiLanguageLines()
{
    QStringList lines;
    const QJsonDocument document = QJsonDocument::fromJson(QUIHelper::appLanguagesJson().toUtf8());
    for (const QJsonValue &value : document.array()) {
        const QJsonObject language = value.toObject();
        lines << language.value(QLatin1String("languageCode")).toString() + QStringLiteral(" - ") +
                     language.value(QLatin1String("languageName")).toString();
    }
    return lines;
}

void writeDeviceBlock(QTextStream &out, const DeviceHardwareInfo &device)
{
    out << QStringLiteral("是否蓝牙: ") << yesNo(device.isBluetooth()) << '\n';
    out << QStringLiteral("UUID: ") << device.uuid << '\n';
    out << QStringLiteral("型号: ") << device.model.load() << '\n';
    out << QStringLiteral("名称: ") << device.product << '\n';
}

// "设备VID: 0X1A2B": the id as four hexadecimal digits, the whole line in upper case.
QString idLine(const QString &label, int id)
{
    return (label + QStringLiteral("0x%1").arg(id, 4, 16, QLatin1Char('0'))).toUpper();
}

template <typename Enum> void writeEnumerators(QTextStream &out)
{
    const QMetaEnum meta = QMetaEnum::fromType<Enum>();
    for (int i = 0; i < meta.keyCount(); ++i)
        out << meta.key(i) << ':' << meta.value(i) << '\n';
}

// A language entry with the area it is taken for first; no credentials.
QString settingLine(const LanguageSetting &setting)
{
    return QString::number(setting.area) + QStringLiteral(" - ") +
           Engines::engineCategoryToString(setting.category) + QStringLiteral(" : ") +
           QStringLiteral("param: ") + (setting.param ? setting.param->toText() : QString()) +
           QLatin1Char(',') + (setting.engine ? setting.engine->toString() : QString());
}

// The Bluetooth dump's file for a scan started at the time; a scan log of the same second is not
// replaced: the later one gets "-2", "-3" ... after the time.
QString blueToothDumpPath(const QDateTime &time)
{
    const QString stem = AppHelper::GetAppDataPath() + QStringLiteral("/logs/当前蓝牙设备-") +
                         time.toString(QStringLiteral("yyyy-MM-dd-hhmmss"));
    QString path = stem + QStringLiteral(".log");
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = stem + QLatin1Char('-') + QString::number(n) + QStringLiteral(".log");
    return path;
}

// Closes and frees the open Bluetooth dump; the caller holds blueToothDumpMutex. False when the
// dump could not be written completely (logged, shown).
bool releaseBlueToothDump()
{
    bool written = true;
    if (RunEnv::blueToothDumpStream) {
        RunEnv::blueToothDumpStream->flush();
        written = RunEnv::blueToothDumpStream->status() == QTextStream::Ok;
    }
    if (RunEnv::blueToothDumpFile) {
        written = written && RunEnv::blueToothDumpFile->error() == QFileDevice::NoError;
        if (!written)
            reportFailure(RunEnv::blueToothDumpFile->fileName(), RunEnv::blueToothDumpFile->errorString());
        RunEnv::blueToothDumpFile->close();
    }
    delete RunEnv::blueToothDumpStream;
    delete RunEnv::blueToothDumpFile;
    RunEnv::blueToothDumpStream = nullptr;
    RunEnv::blueToothDumpFile = nullptr;
    return written;
}

} // namespace RunEnvDumps

void RunEnv::writeDeviceConfigDoc()
{
    using namespace RunEnvDumps;
    writeFile(QStringLiteral("/logs/设备配置.md"), [](QTextStream &out) {
        out << QStringLiteral("# 0. 配置文档\n");
        out << QStringLiteral("[>> 配置文档(语雀)](") << deviceConfigDocUrl() << QStringLiteral(")\n");
        out << '\n';
        out << QStringLiteral("# 1. 可配置项, 请根据情况选择\n");
        out << QStringLiteral("1) 默认开启的, 需要配置在disableFunctions才能关闭功能或者UI\n");
        out << QStringLiteral("2) 默认关闭的, 需要配置在enableFunctions才能开启功能或者UI\n");
        out << QStringLiteral("3) 如果配置反了不会有效果\n");
        out << '\n';
        out << QStringLiteral("## 1.1 鼠标\n");
        out << QStringLiteral("> 见文档, 以文档为准 \n");
        out << Separator << QStringLiteral("\n\n");
        out << QStringLiteral("## 1.2 键值定制\n");
        out << QStringLiteral("KeyAction {} \n");
        out << QStringLiteral("见文档, 以文档为准\n");
        out << Separator << QStringLiteral("\n\n");
        out << QStringLiteral("# 2. 国际化使用的Key\n");
        out << QStringLiteral("1) 需要I18N的字符需要在函数TUI::initTranslations里初始化\n");
        out << QStringLiteral("2) 在Json中填入key\n");
        const QMap<QString, QString> translations = TUI::translations();
        for (auto it = translations.cbegin(); it != translations.cend(); ++it)
            out << QStringLiteral("> ") << it.key() << '\n';
        out << Separator << QStringLiteral("\n\n");
        out << QStringLiteral("# 3. UI语言选项\n");
        for (const QString &line : uiLanguageLines())
            out << line << '\n';
        out << Separator << QStringLiteral("\n\n");
        out << QStringLiteral("# 6. 设备创建工厂信息\n");
        for (IDeviceFactory *factory : IDeviceFactory::factoryList())
            out << factory->describe() << '\n';
        out << '\n';
    });
}

void RunEnv::dumpCurrentDevice()
{
    using namespace RunEnvDumps;
    writeFile(QStringLiteral("/logs/当前设备信息.log"), [](QTextStream &out) {
        out << QStringLiteral("# 当前设备信息\n") << Separator << '\n';
        if (currentDevice && currentDevice->device) {
            out << QStringLiteral("当前设备: \n");
            writeDeviceBlock(out, *currentDevice->device);
        } else {
            out << QStringLiteral("当前没有设备\n");
        }
        out << '\n' << Separator << '\n';
        out << QStringLiteral("# 所有设备信息\n") << Separator << '\n';
        const QMap<QString, DeviceContext *> registered = devicesCopy();
        if (registered.isEmpty())
            out << QStringLiteral("没有监听的设备\n");
        int number = 0;
        for (DeviceContext *context : registered) {
            out << QStringLiteral("设备 ") << ++number << QStringLiteral(":\n");
            if (context && context->device)
                writeDeviceBlock(out, *context->device);
            out << '\n';
        }
        out << '\n';
    });
}

void RunEnv::dumpListeners()
{
    using namespace RunEnvDumps;
    QString fileName;
    const bool written = writeFile(
        QStringLiteral("/logs/当前监听器信息.log"),
        [](QTextStream &out) {
            out << QStringLiteral("# 当前监听器信息\n") << Separator << '\n';
            const QMap<QString, IDeviceListener *> registered = listenersCopy();
            if (registered.isEmpty())
                out << QStringLiteral("当前没有设备监听器\n");
            int number = 0;
            for (IDeviceListener *listener : registered) {
                if (!listener)
                    continue;
                out << QStringLiteral("监听器 ") << ++number << QStringLiteral(":\n");
                const DeviceContext *context = listener->context();
                const DeviceHardwareInfo *device = context ? context->device : nullptr;
                if (device) {
                    out << QStringLiteral("设备Key: ") << device->key << '\n';
                    if (device->vendorId > 0)
                        out << idLine(QStringLiteral("设备VID: "), device->vendorId) << '\n';
                    if (device->productId > 0)
                        out << idLine(QStringLiteral("设备PID: "), device->productId) << '\n';
                    out << QStringLiteral("关联设备: ") << device->product << '\n';
                    out << QStringLiteral("设备型号: ") << device->model.load() << '\n';
                    out << QStringLiteral("设备UUID: ") << device->uuid << '\n';
                    out << QStringLiteral("是否蓝牙: ") << yesNo(device->isBluetooth()) << '\n';
                } else {
                    out << QStringLiteral("未关联设备\n");
                }
                out << QStringLiteral("监听器类型: ") << listener->metaObject()->className() << '\n';
                out << '\n';
            }
            out << '\n';
        },
        &fileName);
    if (!written)
        return;
    QLOG_INFO() << qUtf8Printable(QStringLiteral("已将当前监听器信息保存到: ") + fileName);
    Toast::showTip(0, QStringLiteral("已保存当前监听器信息!"), 2000);
}

void RunEnv::dumpUsbDevices()
{
    RunEnvDumps::writeFile(QStringLiteral("/logs/当前Usb设备.log"), [](QTextStream &out) {
        HidHelper::instance()->enumerateDevices(0, 0, &out);
        out << '\n';
    });
}

void RunEnv::dumpLanguageConfig()
{
    using namespace RunEnvDumps;
    writeFile(QStringLiteral("/logs/语言配置.txt"), [](QTextStream &out) {
        out << QStringLiteral("========语言配置文档======\n");
        out << languageConfigDocUrl() << '\n';
        out << Separator << QStringLiteral("\n\n");

        out << QStringLiteral("===== UI语言选项 ====== \n");
        for (const QString &line : uiLanguageLines())
            out << line << '\n';
        out << Separator << QStringLiteral("\n\n");

        out << QStringLiteral("===== 引擎分类 EngineCatetory ====== \n");
        writeEnumerators<Engines::EngineCatetory>(out);
        out << '\n';
        out << QStringLiteral("===== 引擎种类 EngineType ====== \n");
        writeEnumerators<Engines::EngineType>(out);
        out << '\n';

        out << QStringLiteral("===== 系统中可用的引擎, 及其对应的AppId ====== \n");
        for (const EngineConfig *engine : Engines::get()->engines()) {
            if (engine)
                out << engine->desc << QStringLiteral(" : key - \"") << engine->appId << ','
                    << Engines::engineTypeToString(engine->type) << QStringLiteral("\"\n");
        }
        out << '\n';

        Languages *languages = Languages::get();
        QList<Languages::LanguageParam *> params = languages->paramsByParamText().values();
        params.removeAll(nullptr);
        std::stable_sort(params.begin(), params.end(), [](const auto *a, const auto *b) {
            return std::make_pair(a->engineType, a->id) < std::make_pair(b->engineType, b->id);
        });
        out << QStringLiteral("===== 引擎参数 ====== \n");
        for (const Languages::LanguageParam *param : qAsConst(params))
            out << param->toText() << '\n';
        out << QStringLiteral("\n\n");

        QList<LanguageSetting *> settings = languages->settingsByParamText().values();
        settings.removeAll(nullptr);
        std::stable_sort(settings.begin(), settings.end(), [](const auto *a, const auto *b) {
            return std::make_tuple(a->area, a->category, a->index) <
                   std::make_tuple(b->area, b->category, b->index);
        });
        out << QStringLiteral("===== 当前版本的语言配置 1 - 国内, 2 - 国外 ====== \n");
        for (const LanguageSetting *setting : qAsConst(settings))
            out << settingLine(*setting) << '\n';
    });
}

void RunEnv::dumpBlueToothDevices()
{
    BlueToothMonitor *monitor = BlueToothMonitor::getInstance();
    static bool connected = false;
    if (!connected) {
        connected = true;
        // Direct: a scan's end closes its own file at once, on the thread that reports it, before a
        // later scan can open the next one.
        QObject::connect(monitor, &BlueToothMonitor::startScan, monitor, &RunEnv::openBlueToothDump,
                         Qt::DirectConnection);
        QObject::connect(monitor, &BlueToothMonitor::finishScan, monitor, &RunEnv::closeBlueToothDump,
                         Qt::DirectConnection);
    }
    monitor->start(true);
}

void RunEnv::openBlueToothDump()
{
    using namespace RunEnvDumps;
    QMutexLocker locker(&blueToothDumpMutex);
    // A scan that never reported its end leaves its file open: it is closed first.
    releaseBlueToothDump();
    const QString folder = AppHelper::GetAppDataPath() + QStringLiteral("/logs");
    if (!QDir().mkpath(folder)) {
        reportFailure(folder, QStringLiteral("cannot create the folder"));
        return;
    }
    auto *file = new QFile(blueToothDumpPath(QDateTime::currentDateTime()));
    // Closed and deleted on whichever thread reports the scan's end.
    file->moveToThread(nullptr);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Text)) {
        reportFailure(file->fileName(), file->errorString());
        delete file;
        return;
    }
    auto *stream = new QTextStream(file);
    stream->setCodec("UTF-8");
    blueToothDumpFile = file;
    blueToothDumpStream = stream;
}

void RunEnv::closeBlueToothDump()
{
    QMutexLocker locker(&blueToothDumpMutex);
    if (!blueToothDumpFile && !blueToothDumpStream)
        return;
    if (RunEnvDumps::releaseBlueToothDump())
        Toast::showTip(0, QStringLiteral("蓝牙设备检索完成!"), 2000);
}
