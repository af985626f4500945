#pragma once

#include "device/ContextContainer.h"
#include "logic/businessLogic/workflow/device/IRecordDevice.h"

#include <QAudio>
#include <QBuffer>
#include <QObject>
#include <QTimer>

class DeviceContext;

// Plays the PCM files of the test folder ("testdata" under the data folder), one per run, in
// name order: each timer tick announces that a block may be read.
class FileAudioInput : public QObject
{
    Q_OBJECT
public:
    explicit FileAudioInput(QObject *parent = nullptr);

    void setNotifyInterval(int ms) { m_notifyInterval = ms; }
    int notifyInterval() const { return m_notifyInterval; }
    // Loads the next file and starts the timer.
    void start();
    void stop();
    // Up to maxlen bytes; at the end of the file the next run moves to the next file and the
    // input turns idle.
    QByteArray read(int maxlen);
    // The file the next start plays; empty without test files.
    static QString nextFilePath();
    // The index of the file the next start plays, shared by every input.
    static int fileIndex();
    static void setFileIndex(int index);

signals:
    void stateChanged(QAudio::State newState);
    void notify();

private:
    QBuffer m_buffer;
    QTimer *m_timer;
    int m_notifyInterval = 100;
};

// The test-file audio source: blocks of 1024 bytes every 80 ms; at the end of a file the running
// voice function is stopped and the "test file finished" flag is raised.
class FileDataRecordDevice : public QObject, public IRecordDevice, public ContextContainer
{
    Q_OBJECT
public:
    static constexpr int kBlockBytes = 1024;

    explicit FileDataRecordDevice(DeviceContext *context);
    ~FileDataRecordDevice() override;

    void initInput();
    void start() override;
    void stop() override;
    void setRecordCallback(IRecordCallback *callback) override { m_callback = callback; }
    FileAudioInput *fileInput() const { return m_fileInput; }

public slots:
    void onFileData(QByteArray &msg);

private:
    void onStateChanged(QAudio::State state);
    void readBlock();

    FileAudioInput *m_fileInput = nullptr;
    IRecordCallback *m_callback = nullptr;
};
