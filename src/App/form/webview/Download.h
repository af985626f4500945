#pragma once

#include <QObject>
#include <QString>

#include <memory>

class CefViewWidget;
class HttpClient;

// A view's own file download: one GET over HttpClient into a temporary file beside the chosen
// path, renamed into place only when the transfer succeeds. It reports through its signals,
// which the owning view (when there is one) passes on as its own: downloadStart,
// downloadUpdate (once per arrival), downloadStop and downloadError. One transfer at a time.
class Download : public QObject
{
    Q_OBJECT
public:
    Download(QObject *parent, CefViewWidget *view);
    ~Download() override;

    // The target path; a path without a suffix gets "." and the suffix.
    void setFileLocation(QString path, const QString &suffix);
    // Starts the transfer; nothing is sent for an empty address or while one runs, and only
    // http and https addresses are fetched.
    void startDownload(const QString &url);
    // Ends a running transfer; the target stays as it was.
    void stopDownload();

    bool isBusy() const { return m_busy; }
    QString filePath() const { return m_filePath; }
    QString url() const { return m_url; }
    // The announced size (0 when the answer named none).
    qint64 fileSize() const { return m_fileSize; }
    qint64 writtenSize() const { return m_writtenSize; }

signals:
    void downloadStart(QString fileName, qint64 fileSize);
    void downloadUpdate(QString fileName, qint64 fileSize, qint64 currentSize);
    void downloadStop();
    void downloadError(QString error);

private slots:
    void onFinishedRequest();
    void onReadyRead(qint64 total, qint64 chunk);
    void onError(const QString &error);

private:
    void release();

    std::unique_ptr<HttpClient> m_client;
    qint64 m_fileSize = 0;
    qint64 m_writtenSize = 0;
    QString m_filePath;
    QString m_url;
    bool m_busy = false;
    // Outcomes of an earlier transfer (or of one being torn down) carry an older number.
    quint64 m_transfer = 0;
    CefViewWidget *m_view;
};
