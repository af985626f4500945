#pragma once

#include "device/ContextContainer.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QThread;
class QTimer;
class ScreenShotInterface;
class TranslationDialog;

// Runs the capture plug-in's runCapture on the capture thread; the thread ends when it returns.
class Worker : public QObject
{
    Q_OBJECT
public:
    explicit Worker(ScreenShotInterface *plugin, QObject *parent = nullptr);
    ~Worker() override;

public slots:
    void runExternalProgram();

signals:
    // runCapture has returned.
    void captureReturned();

private:
    ScreenShotInterface *m_plugin;
};

// Screenshot translation through the capture plug-in: the plug-in puts the marked area on the
// clipboard and reports exit code 8; the picture is read by the OCR engine of the device's OCR
// language and shown with its translation in one translation dialog. One capture at a time; a
// capture whose end is not reported within the setting ScreenCaptureTimeoutMs is abandoned.
class ExternalScreenShot : public QObject, public ContextContainer
{
    Q_OBJECT
public:
    // The one instance, made on first call with the Snapvo plug-in (GUI thread). Null, with a
    // log line and a tip, when the plug-in cannot be loaded.
    static ExternalScreenShot *instance();

    // A capture over that plug-in; the plug-in is not owned.
    explicit ExternalScreenShot(ScreenShotInterface *plugin, QObject *parent = nullptr);
    ~ExternalScreenShot() override;

    // Binds the context to this and to the dialog (made on the first call). The capture may
    // outlive the context: a capture whose device has gone is dropped.
    void setContext(DeviceContext *context) override;
    // Starts one capture unless one is running.
    void startCapture();

    bool isCapturing() const { return capturing; }
    TranslationDialog *dialog() const;
    // The thread of the running capture, or null.
    QThread *captureThread() const { return m_thread; }

private slots:
    void processSnapshot(int actionCode);

private:
    void abandonCapture();
    // Puts recognised text into the dialog and translates it, unless a newer capture came.
    void showRecognised(quint64 serial, const QString &text);

    ScreenShotInterface *m_plugin;
    QPointer<TranslationDialog> translationDialog;
    QPointer<Worker> worker;
    bool capturing = false;
    QPointer<QThread> m_thread;
    QTimer *m_abandonTimer;
    // Counts the captures handed to OCR; a reply of an older one is dropped.
    quint64 m_serial = 0;
    std::weak_ptr<int> m_contextAlive;
};
