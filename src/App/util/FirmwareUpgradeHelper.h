#pragma once

#include "util/VerifiedFirmware.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class HttpClient;

// Asks the maker's server whether a newer firmware exists for a device, announces it, downloads
// the announced file on request and verifies it before it is handed over for flashing. One per
// process, living on the GUI thread.
class FirmwareUpgradeHelper : public QObject
{
    Q_OBJECT
public:
    // What the server's compare answer says.
    struct CheckAnswer
    {
        bool json = false;   // the body was a JSON object
        bool codeOk = false; // "resp_code" read as 0
        int code = 0;
        QString message;
        bool announced = false; // "datas" is an object: a newer firmware
        QString info;           // "datas" as text
        QString url;
        QString version;
        QString title;
        QString md5;
    };

    // A firmware the server announced for one device: the file, its digest, and the device.
    struct Offer
    {
        QString url;
        QString version;
        QString title;
        QString md5;
        int model = 0;
        QString deviceKey; // the device whose check it answered
    };

    static constexpr int DefaultCheckDelayMs = 1000;

    // The process-wide helper; it belongs to the GUI thread whichever thread calls first.
    static FirmwareUpgradeHelper *instance();
    ~FirmwareUpgradeHelper() override;

    // One second later asks the server about the firmware of the device of the key; returns at
    // once. Calls from other threads are queued to the GUI thread. The answer's offer is kept
    // for that device and announced with its key.
    void checkFirmwareSync(int model, int version, bool force, const QString &deviceKey = QString());
    // Downloads the file of the device's offer (empty key: the last announced one). The download
    // keeps the offer it started with, whatever is announced meanwhile.
    void downloadFirmware(const QString &deviceKey = QString());
    // Stops a running download and removes its file.
    void stopDownload();
    // The MD5 of the file's content as lower-case hex; empty when it cannot be read.
    static QString fileMd5(const QString &path);

    // The last download that completed and passed its checks; invalid when none (or after a new
    // download started or was stopped).
    VerifiedFirmware verifiedFirmware() const;

    // The object that receives showFirmwareUpgrade (bool), invoked by name, queued. Without one
    // the main window registered with AppHelper is used.
    void setMainWindow(QObject *window);
    QObject *mainWindow() const;

    // The wait before a check is sent (the programmed interval of each check's timer).
    void setCheckDelay(int ms) { m_checkDelayMs = ms; }
    int checkDelay() const { return m_checkDelayMs; }

    bool isDownloading() const { return m_downloading; }
    // Where the current or last download is stored.
    QString filePath() const { return m_filePath; }
    // The last announced offer's.
    QString latestVersion() const { return m_latest.version; }
    QString downloadUrl() const { return m_latest.url; }
    // The offer announced last for the device; empty when none.
    Offer offerFor(const QString &deviceKey) const { return m_offers.value(deviceKey); }
    int sentVersion() const { return m_sentVersion; }

    // Reads a compare answer (any text; never throws).
    static CheckAnswer parseCheckAnswer(const QString &body);
    // "<model>-firmware-<version>.<extension>": the version and the address's extension each as
    // one safe file-name component; an address without one gives "bin".
    static QString firmwareFileName(int model, const QString &version, const QString &url);

signals:
    // The offer of the device of the key (empty for a check that named no device).
    void newVersion(QString version, QString title, QString content, QString deviceKey = QString());
    void downloadComplete(QString path, int fileSize);
    // -1: the file failed its checks or was refused; otherwise the HTTP layer's failure code.
    void messageTip(int code);
    // Declared for the main window's connections; not emitted.
    void downloadProgress(double percent);
    void downloadStop(QString message);

private:
    FirmwareUpgradeHelper();

    void sendCheck(int model, int version, bool force, const QString &deviceKey);
    void onCheckAnswer(const QString &body, int model, int version, bool force, const QString &deviceKey);
    void onDownloadFailed(quint64 serial, const QString &message, int code);
    void onDownloadFinished(quint64 serial);
    void announceToMainWindow();

    std::unique_ptr<HttpClient> m_client;
    bool m_downloading = false;
    bool m_downloadFailed = false;
    qint64 m_receivedSize = 0;
    QString m_filePath;
    int m_sentVersion = 0;

    QHash<QString, Offer> m_offers; // by device key
    Offer m_latest;                 // the last announced
    Offer m_download;               // the running or last download's
    quint64 m_downloadSerial = 0;
    VerifiedFirmware m_verified;
    QPointer<QObject> m_mainWindow;
    int m_checkDelayMs = DefaultCheckDelayMs;
};
