#pragma once

#include <QIODevice>
#include <QString>

#include <functional>
#include <memory>

class QFile;

// The sink of a recording's audio input: every block written into it is appended to a
// headerless PCM cache file under "record/temp" and handed unchanged to the data callback.
class AudioFile : public QIODevice
{
    Q_OBJECT
public:
    using DataCallback = std::function<void(const char *data, qint64 length)>;

    AudioFile();
    ~AudioFile() override;

    // Selects the cache file NAME.pcm in "record/temp" under the data folder; closes the previous one.
    void setFileName(const QString &name);
    void setDataCallback(DataCallback callback);
    // Opens the device and the cache file (truncated); without a name, a fresh UUID names it.
    void start();
    void stop();
    // The cache file's full path; empty while no name is set.
    QString fileName() const;

protected:
    qint64 readData(char *data, qint64 maxlen) override;
    qint64 writeData(const char *data, qint64 len) override;

private:
    void reportWriteFailure();

    std::unique_ptr<QFile> m_file;
    DataCallback m_callback;
    bool m_failureReported = false;
};
