#include "LinuxOsHelper.h"

#include "qui/Toast.h"
#include "systems/IProcessTable.h"
#include "systems/pulse/PulseAudioClient.h"
#include "systems/x11/X11KeyboardHook.h"
#include "systems/xdg/DesktopEntry.h"
#include "systems/xdg/ShortcutManager.h"

#include "config/EngineDefaults.h"

#include "LangHelper.h"
#include "QsLog.h"

#include <QAudioDeviceInfo>
#include <QAudioInput>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QCursor>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QSysInfo>

#include <cerrno>

#ifndef KELVARIN_ROOTS_PEM_MD5
#define KELVARIN_ROOTS_PEM_MD5 ""
#endif

namespace LinuxOsHelperDetail {

const QString kAsrEnv = QStringLiteral("GRPC_DEFAULT_SSL_ROOTS_FILE_PATH");
constexpr int kTipMs = 2000;

// Operations that only have a meaning on Windows say so once per process.
void logNotSupported(const char *operation)
{
    static QMutex mutex;
    static QSet<QByteArray> reported;
    QMutexLocker lock(&mutex);
    if (reported.contains(operation))
        return;
    reported.insert(operation);
    QLOG_INFO() << operation << "not supported";
}

void showTip(const char *key, const QString &defaultText)
{
    Toast::showTip(0, LangHelper::getUIString(QString::fromLatin1(key), defaultText), kTipMs);
}

// A value as it may be logged: the user and password of "user:password@host" are masked.
QString loggableValue(const QString &value)
{
    static const QRegularExpression credentials(QStringLiteral("([^\\s/@:]+):([^\\s/@]*)@"));
    QString masked = value;
    return masked.replace(credentials, QStringLiteral("***@"));
}

QString applicationPath()
{
    return QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
}

QString findIcon(const QString &icon)
{
    if (icon.isEmpty())
        return {};
    if (QFileInfo(icon).isAbsolute())
        return QFileInfo::exists(icon) ? icon : QString();
    static const char *const sizes[] = {"256x256",  "128x128", "96x96", "64x64", "48x48",
                                        "scalable", "32x32",   "24x24", "16x16"};
    const QStringList dataDirs = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    for (const QString &dir : dataDirs) {
        for (const char *size : sizes) {
            for (const char *suffix : {".png", ".svg"}) {
                const QString path = dir + QStringLiteral("/icons/hicolor/") + QLatin1String(size) +
                                     QStringLiteral("/apps/") + icon + QLatin1String(suffix);
                if (QFileInfo::exists(path))
                    return path;
            }
        }
        for (const char *suffix : {".png", ".svg", ".xpm"}) {
            const QString path = dir + QStringLiteral("/pixmaps/") + icon + QLatin1String(suffix);
            if (QFileInfo::exists(path))
                return path;
        }
    }
    return {};
}

bool isTrue(const QString &value)
{
    return value.trimmed() == QLatin1String("true");
}

} // namespace LinuxOsHelperDetail

using namespace LinuxOsHelperDetail;

LinuxOsHelper::~LinuxOsHelper()
{
    removeKeyHookListener(QString());
}

void LinuxOsHelper::addKeyHookListener(const QString &name, KeyHookCallback callback)
{
    X11KeyboardHook::instance().addListener(name, callback);
}

void LinuxOsHelper::removeKeyHookListener(const QString &name)
{
    X11KeyboardHook::instance().removeListener(name);
}

void LinuxOsHelper::pauseKeyHook(bool paused)
{
    X11KeyboardHook::instance().setPaused(paused);
}

bool LinuxOsHelper::is64BitSystem()
{
    const QString architecture = QSysInfo::currentCpuArchitecture();
    return architecture == QLatin1String("x86_64") || architecture == QLatin1String("ia64") ||
           architecture == QLatin1String("arm64");
}

QVector<InstalledSoftware> LinuxOsHelper::getInstalledSoftware()
{
    QVector<InstalledSoftware> programs;
    try {
        // A desktop file id found in an earlier folder hides the same id in later ones.
        QSet<QString> seen;
        const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
        for (const QString &folder : folders) {
            QStringList files;
            QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                files << it.next();
            files.sort();
            for (const QString &file : files) {
                QString id = QDir(folder).relativeFilePath(file);
                id.replace(QLatin1Char('/'), QLatin1Char('-'));
                if (seen.contains(id))
                    continue;
                seen.insert(id);

                const QMap<QString, QString> entry = DesktopEntry::readGroup(file);
                if (entry.value(QStringLiteral("Type")) != QLatin1String("Application") ||
                    isTrue(entry.value(QStringLiteral("NoDisplay"))) ||
                    isTrue(entry.value(QStringLiteral("Hidden"))))
                    continue;
                const QString command = DesktopEntry::splitExec(entry.value(QStringLiteral("Exec"))).value(0);
                QString executable;
                if (!command.isEmpty()) {
                    executable = QFileInfo(command).isAbsolute()
                                     ? (QFileInfo::exists(command) ? command : QString())
                                     : QStandardPaths::findExecutable(command);
                }

                InstalledSoftware program;
                program.displayName = entry.value(QStringLiteral("Name"));
                program.displayIcon = findIcon(entry.value(QStringLiteral("Icon")));
                if (program.displayIcon.isEmpty())
                    program.displayIcon = executable;
                program.installLocation = entry.value(QStringLiteral("Path"));
                if (program.installLocation.isEmpty() && !executable.isEmpty())
                    program.installLocation = QFileInfo(executable).absolutePath();
                if (program.displayName.isEmpty() || program.displayIcon.isEmpty() ||
                    program.displayName.contains(QLatin1String("Development Kit")) ||
                    program.displayName.contains(QLatin1String("Visual C")))
                    continue;
                programs.append(program);
            }
        }
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
    }
    return programs;
}

bool LinuxOsHelper::setAutoStart(bool enable, bool showTip)
{
    try {
        const QString path = applicationPath();
        const QString applicationName = QCoreApplication::applicationName();
        const QString linkPath = ShortcutManager::startupLinkPath();
        if (enable) {
            ShortcutManager::createStartupLink(path, QStringLiteral("-h"));
            const bool linked = ShortcutManager::hasStartupLink();
            if (!linked) {
                QLOG_DEBUG() << "[setAutoStart] StartupLink doesn't exist!";
            }
            if (linked) {
                if (showTip)
                    LinuxOsHelperDetail::showTip("zqdszcg", QStringLiteral("自启动设置成功"));
                QLOG_TRACE() << "[setAutoStart] setting:" << linkPath << ", path :" << path
                             << ",application_name:" << applicationName;
            } else if (showTip) {
                LinuxOsHelperDetail::showTip("zqdszsb",
                                             QStringLiteral("自启动设置失败, 请检测设置是否被系统软件拦截"));
            }
            return linked;
        }
        ShortcutManager::removeStartupLink();
        const bool removed = !ShortcutManager::hasStartupLink();
        if (!removed) {
            QLOG_DEBUG() << "[setAutoStart] Failed to remove startup link!";
        }
        if (removed) {
            if (showTip)
                LinuxOsHelperDetail::showTip("zdgqxcg", QStringLiteral("自启动取消成功"));
            QLOG_TRACE() << "[setAutoStart] remove setting:" << linkPath
                         << ", application_name:" << applicationName;
        } else if (showTip) {
            LinuxOsHelperDetail::showTip("zqdqxsb",
                                         QStringLiteral("自启动取消失败, 请检测设置是否被系统软件拦截"));
        }
        return removed;
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
        return false;
    }
}

QString LinuxOsHelper::urlHandlerPath(const QString &scheme)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    if (folder.isEmpty() || !DesktopEntry::isValidScheme(scheme))
        return {};
    return folder + QStringLiteral("/kelvarin-url-") + scheme.toLower() + QStringLiteral(".desktop");
}

bool LinuxOsHelper::registerUrlProtocol(const QString &scheme)
{
    if (!DesktopEntry::isValidScheme(scheme)) {
        QLOG_WARN() << "URL scheme refused:" << scheme;
        return false;
    }
    const QString path = applicationPath();
    const QString file = urlHandlerPath(scheme);
    if (file.isEmpty() || DesktopEntry::hasControlCharacters(path))
        return false;
    const QString id = QFileInfo(file).fileName();
    const QString mimeType = QStringLiteral("x-scheme-handler/") + scheme.toLower();

    const QString command = DesktopEntry::readGroup(file).value(QStringLiteral("Exec"));
    if (DesktopEntry::splitExec(command).value(0) == path && DesktopEntry::defaultHandler(mimeType) == id)
        return true;

    QString exec = DesktopEntry::quoteExecArgument(path);
    if (!exec.startsWith(QLatin1Char('"')))
        exec = QLatin1Char('"') + exec + QLatin1Char('"');
    exec += QStringLiteral(" %u");
    const bool written =
        DesktopEntry::writeGroup(
            file,
            {
                {QStringLiteral("Type"), QStringLiteral("Application")},
                {QStringLiteral("Name"), QStringLiteral("URL:") + scheme + QStringLiteral(" Protocol")},
                {QStringLiteral("Exec"), exec},
                {QStringLiteral("MimeType"), mimeType + QLatin1Char(';')},
                {QStringLiteral("NoDisplay"), QStringLiteral("true")},
                {QStringLiteral("Terminal"), QStringLiteral("false")},
            }) &&
        DesktopEntry::setDefaultHandler(mimeType, id);
    if (!written) {
        QLOG_WARN() << "Schema URL not registered:" << scheme;
        return false;
    }
    QLOG_INFO() << "Schema URL registered:" << scheme << "," << path;
    return true;
}

bool LinuxOsHelper::isAutoStart()
{
    try {
        return ShortcutManager::hasStartupLink();
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
        return false;
    }
}

bool LinuxOsHelper::IsMicrophoneMuted()
{
    try {
        QLOG_DEBUG() << "IsMicrophoneMuted Started!";
        PulseAudioClient pulse;
        if (!pulse.connect()) {
            QLOG_DEBUG() << "Failed to connect to the sound server";
            return false;
        }
        const QString name = pulse.defaultSourceName();
        if (name.isEmpty()) {
            QLOG_DEBUG() << "Failed to get default audio endpoint";
            return false;
        }
        const PulseAudioClient::SourceState source = pulse.sourceState(name);
        if (!source.valid) {
            QLOG_DEBUG() << "Failed to get mute status";
            return false;
        }
        // The monitor of an output is what the server falls back on when there is no microphone.
        if (source.isMonitor) {
            QLOG_DEBUG() << "Failed to get default audio endpoint";
            return false;
        }
        if (source.muted)
            return true;
        QLOG_DEBUG() << "IsMicrophoneMuted Stop!";
        return source.volume == 0.0;
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
        return false;
    }
}

bool LinuxOsHelper::CheckMicrophonePermission()
{
    try {
        QLOG_DEBUG() << "CheckMicrophonePermission Successed!";
        // Qt Multimedia keeps its first sound server connection and can wait for ever on a
        // stream of a server that went away: ask the server first.
        if (!PulseAudioClient().connect()) {
            QLOG_DEBUG() << "Failed to connect to the sound server";
            return false;
        }
        const QAudioDeviceInfo device = QAudioDeviceInfo::defaultInputDevice();
        if (device.isNull())
            return false;
        QAudioFormat format;
        format.setCodec(QStringLiteral("audio/pcm"));
        format.setChannelCount(1);
        format.setSampleRate(44100);
        format.setSampleSize(16);
        format.setSampleType(QAudioFormat::SignedInt);
        format.setByteOrder(QAudioFormat::LittleEndian);
        QAudioInput input(device, format);
        QIODevice *stream = input.start();
        const bool opened =
            stream && input.error() == QAudio::NoError && input.state() != QAudio::StoppedState;
        input.stop();
        return opened;
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
        return false;
    }
}

bool LinuxOsHelper::IsAudioServiceRunning()
{
    try {
        PulseAudioClient pulse;
        if (pulse.connect()) {
            QLOG_DEBUG() << "PulseAudio 服务正在运行";
            return true;
        }
        QLOG_DEBUG() << "PulseAudio 服务未运行";
        return false;
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
        return false;
    }
}

bool LinuxOsHelper::registryKeyHasValues(QString path)
{
    Q_UNUSED(path);
    logNotSupported("registryKeyHasValues");
    return false;
}

bool LinuxOsHelper::isProcessRunning(const QString &name)
{
    try {
        QVector<ProcessEntry> processes;
        if (!IProcessTable::instance()->snapshot(&processes))
            return false;
        for (const ProcessEntry &running : qAsConst(processes)) {
            if (running.executableName.contains(name))
                return true;
        }
        return false;
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
        return false;
    }
}

QString LinuxOsHelper::expectedRootsDigest()
{
    return EngineDefaults()
        .valueOr(QStringLiteral("GoogleRootsDigest"), QStringLiteral(KELVARIN_ROOTS_PEM_MD5))
        .toLower();
}

bool LinuxOsHelper::CheckGoogleAsrEnv()
{
    return CheckGoogleAsrEnv([](const QString &line) {
        QLOG_DEBUG().noquote() << QStringLiteral("[Google ASR 环境] ") + line.trimmed();
    });
}

bool LinuxOsHelper::CheckGoogleAsrEnv(const std::function<void(const QString &line)> &report)
{
    const QString path = GetEnvVariable(kAsrEnv);
    if (path.isEmpty()) {
        report(QStringLiteral("No environment variable GRPC_DEFAULT_SSL_ROOTS_FILE_PATH, fail!\n"));
        return false;
    }
    report(QStringLiteral("Environment variable GRPC_DEFAULT_SSL_ROOTS_FILE_PATH has value ") + path +
           QStringLiteral(", pass!\n"));
    if (!QFileInfo(path).isFile()) {
        report(QStringLiteral("File ") + path + QStringLiteral(" not exist, fail\n"));
        return false;
    }
    report(QStringLiteral("File ") + path + QStringLiteral(" exists, pass!\n"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        report(QStringLiteral("Can't open file:") + path + QLatin1Char('\n'));
        return false;
    }
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file)) {
        report(QStringLiteral("Can't read data from file:") + path + QLatin1Char('\n'));
        return false;
    }
    file.close();
    const QString digest = QString::fromLatin1(hash.result().toHex());
    const QString expected = expectedRootsDigest();
    if (!expected.isEmpty() && digest == expected) {
        report(QStringLiteral("file verify pass!\n"));
        return true;
    }
    report(QStringLiteral("file verify fail!\n"));
    return false;
}

QString LinuxOsHelper::GetEnvVariable(const QString &name)
{
    return QProcessEnvironment::systemEnvironment().value(name);
}

bool LinuxOsHelper::SetEnvVariable(const QString &name, const QString &value)
{
    if (name.isEmpty())
        return false;
    const QByteArray key = name.toLocal8Bit();
    errno = 0;
    const bool ok =
        value.isEmpty() ? qunsetenv(key.constData()) : qputenv(key.constData(), value.toLocal8Bit());
    const int error = errno;
    if (!ok) {
        QLOG_ERROR() << "SetEnvVariable - " << name << "=" << loggableValue(value)
                     << ", failed with error: " << error;
    }
    QLOG_INFO() << "SetEnvVariable (Current Process) - " << name << ":"
                << loggableValue(GetEnvVariable(name));
    return ok;
}

QStringList LinuxOsHelper::getAudioInputDevices()
{
    try {
        QSet<QString> names;
        const QList<QAudioDeviceInfo> devices = QAudioDeviceInfo::availableDevices(QAudio::AudioInput);
        const QAudioDeviceInfo defaultDevice = QAudioDeviceInfo::defaultInputDevice();
        for (const QAudioDeviceInfo &device : devices) {
            QLOG_DEBUG() << "Device Name:" << device.deviceName();
            QLOG_DEBUG() << "Supported Codecs:" << device.supportedCodecs();
            QLOG_DEBUG() << "Supported Sample Rates:" << device.supportedSampleRates();
            QLOG_DEBUG() << "Is Default Input Device:" << (device == defaultDevice);
            QLOG_DEBUG() << "--------------------------------------";
            names.insert(device.deviceName());
        }
        return names.values();
    } catch (...) {
        QLOG_DEBUG() << "exception occured when call QAudioDeviceInfo::availableDevices!";
        return {};
    }
}

bool LinuxOsHelper::caretPosition(QPoint &point)
{
    point = QCursor::pos();
    return true;
}
