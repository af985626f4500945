#pragma once

#include "systems/IWordCapture.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>

// Word capture over the X11 primary selection: a new selection is the highlight, reported at
// the pointer once the delay has passed; its text is read on the GUI thread when the
// selection changes and handed out from any thread.
class X11WordCapture : public QObject, public IWordCapture
{
    Q_OBJECT
public:
    // Null unless the application runs on an X display. Create on the GUI thread.
    static std::unique_ptr<IWordCapture> create();
    ~X11WordCapture() override;

    void setDelay(int delayMs) override;
    int setHighlightReadyCallback(HighlightReadyCallback callback) override;
    void removeHighlightReadyCallback(HighlightReadyCallback callback) override;
    int enableHighlightCapture(int enable) override;
    int getHighlightText2(int x, int y, ushort **text) override;
    void freeString(ushort **text) override;
    // Reads the primary selection only.
    bool writesClipboard() const override { return false; }

    // Packs a point as the callback receives it.
    static quint32 packPoint(int x, int y);

private:
    X11WordCapture();
    void onSelectionChanged();
    void reportHighlight();

    QTimer m_delay;
    std::atomic<HighlightReadyCallback> m_callback{nullptr};
    bool m_enabled = false;
    QString m_pendingText;
    mutable QMutex m_textMutex;
    QString m_text;
};
