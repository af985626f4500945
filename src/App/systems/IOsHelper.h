#pragma once

#include "KeyHookCallback.h"

#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

// One installed program.
struct InstalledSoftware
{
    QString displayName;
    // The path of the program's icon, or of its executable.
    QString displayIcon;
    QString installLocation;
};

// The program's doorway to the operating system's services that Qt does not cover.
// Reached through OsHelperWin::getInstance().
class IOsHelper
{
public:
    virtual void addKeyHookListener(const QString &name, KeyHookCallback callback) = 0;
    // An empty name removes every listener.
    virtual void removeKeyHookListener(const QString &name) = 0;
    virtual void pauseKeyHook(bool paused) = 0;
    virtual bool is64BitSystem() = 0;
    virtual QVector<InstalledSoftware> getInstalledSoftware() = 0;
    virtual bool setAutoStart(bool enable, bool showTip) = 0;
    virtual bool registerUrlProtocol(const QString &scheme)
    {
        Q_UNUSED(scheme);
        return false;
    }
    virtual bool isAutoStart() = 0;
    virtual bool IsMicrophoneMuted() = 0;
    virtual bool CheckMicrophonePermission() = 0;
    virtual bool IsAudioServiceRunning() = 0;
    virtual bool registryKeyHasValues(QString path) = 0;
    virtual bool isProcessRunning(const QString &name) = 0;
    // Whether the Google recogniser's root certificates are in place: the variable
    // GRPC_DEFAULT_SSL_ROOTS_FILE_PATH names a file whose MD5 digest is the expected one. Each
    // step's line (with its own line break) goes to report; the first form logs them.
    virtual bool CheckGoogleAsrEnv() = 0;
    virtual bool CheckGoogleAsrEnv(const std::function<void(const QString &line)> &report) = 0;
    virtual QString GetEnvVariable(const QString &name) = 0;
    virtual bool SetEnvVariable(const QString &name, const QString &value) = 0;
    virtual QStringList getAudioInputDevices() = 0;
    // The bottom-right corner of the foreground window's text caret in screen coordinates; false
    // when that window shows no caret.
    virtual bool caretPosition(QPoint &point) = 0;
};
