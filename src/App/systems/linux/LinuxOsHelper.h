#pragma once

#include "systems/IOsHelper.h"

// The OS helper on a Linux desktop: the keyboard hook on X11, auto-start and the URL handler as
// XDG desktop entries, installed programs from the desktop entries of the data folders, the
// microphone and the sound server through PulseAudio, processes from /proc.
class LinuxOsHelper : public IOsHelper
{
public:
    LinuxOsHelper() = default;

    void addKeyHookListener(const QString &name, KeyHookCallback callback) override;
    void removeKeyHookListener(const QString &name) override;
    void pauseKeyHook(bool paused) override;
    bool is64BitSystem() override;
    QVector<InstalledSoftware> getInstalledSoftware() override;
    bool setAutoStart(bool enable, bool showTip) override;
    // Writes a hidden desktop entry that opens URLs of the scheme with this program and makes it
    // the user's default handler of "x-scheme-handler/<scheme>". False for a scheme that RFC 3986
    // does not allow or when a file cannot be written.
    bool registerUrlProtocol(const QString &scheme) override;
    bool isAutoStart() override;
    bool IsMicrophoneMuted() override;
    bool CheckMicrophonePermission() override;
    bool IsAudioServiceRunning() override;
    // There is no registry here: always false.
    bool registryKeyHasValues(QString path) override;
    bool isProcessRunning(const QString &name) override;
    bool CheckGoogleAsrEnv() override;
    bool CheckGoogleAsrEnv(const std::function<void(const QString &line)> &report) override;
    QString GetEnvVariable(const QString &name) override;
    bool SetEnvVariable(const QString &name, const QString &value) override;
    QStringList getAudioInputDevices() override;
    // X11 has no caret query: the pointer position stands in for it.
    bool caretPosition(QPoint &point) override;

    virtual ~LinuxOsHelper();

    // The desktop entry written by registerUrlProtocol for the scheme.
    static QString urlHandlerPath(const QString &scheme);
    // The MD5 digest, lower-case hexadecimal, of the root-certificate bundle that ships with the
    // program; the installation setting "GoogleRootsDigest" of "config/engine_defaults.ini"
    // overrides it.
    static QString expectedRootsDigest();
};
