#pragma once

#include "device/ContextContainer.h"
#include "logic/businessLogic/ClipboardMonitor.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>

#include <atomic>
#include <memory>

class GetWordThread;
class TranslationDialog;
class TranslationDialogEffect;

// Select-to-translate: while it runs for a device, text highlighted in any window is read by
// the word-capture layer and shown in the collapsed translation popup near the pointer, which
// fades out unless the user takes it up. One instance per process, living on the GUI thread.
class GetwordTranslateImpl : public QObject, public ContextContainer
{
    Q_OBJECT
public:
    // Created on first use; call first on the GUI thread.
    static GetwordTranslateImpl *getInstance();

    // Running: started for a device and not stopped since.
    bool isRunning() const { return context() != nullptr; }

    // The user took the popup up: its fade stops at full opacity.
    void stopDialogEffect();

    // Where the popup's top-left corner goes for a highlight at the pointer p on a screen, and
    // which of the four log cases it is ("右下角", "右边", "底边", "正常").
    struct Placement
    {
        QPoint topLeft;
        QString where;
    };
    static Placement placement(const QPoint &p, const QRect &screen);

    TranslationDialog *dialog() const;
    TranslationDialogEffect *effect() const { return m_pTranslationDialogEffect; }
    GetWordThread *wordThread() const { return m_pWordThread; }

    // A read of the highlighted text is under way.
    bool isReading() const { return m_reading.load(); }

    // The end of a read, on the GUI thread: a clipboard that gave a change notice since the
    // snapshot (taken only for a layer that may write it) is restored on a later turn of the
    // event loop unless it changed again by then; a non-empty text is shown.
    void readFinished(const ClipboardBackupData &backup, int x, int y, const QString &text);

    // Program end: stops, waits for a running read (bounded) and unloads the layer.
    void shutdown();

    // Keeps the context's alive token with it: the instance outlives every device.
    void setContext(DeviceContext *context) override;

public slots:
    void start(DeviceContext *newContext);
    void stop();
    // The fade ended by itself: hides the popup.
    void stopSlot();
    void onResult(int x, int y, QString text, QString translatedText);
    void restoreClipboardFromBackup(ClipboardBackupData backupData);

private:
    GetwordTranslateImpl();
    ~GetwordTranslateImpl() override;

    // The layer's highlight callback (any thread).
    static int highlightReady(quint32 point, quint32 unused);
    void onHighlight(int x, int y);
    // Takes the clipboard snapshot and starts the read (GUI thread).
    void beginRead();
    void showResult(int x, int y, const QString &text, const QString &translatedText);

    QPointer<TranslationDialog> m_pTranslationDialog;
    TranslationDialogEffect *m_pTranslationDialogEffect;
    GetWordThread *m_pWordThread;
    std::atomic_bool m_reading{false};
    std::weak_ptr<int> m_contextAlive;
};
