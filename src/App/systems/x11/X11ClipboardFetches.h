#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

// Tells when another X client fetches the clipboard this process owns: its selection request
// for the text (not for the list of targets) reaches the owner. Made on first use, on the GUI
// thread, while the application object exists; lives as long as it.
class X11ClipboardFetches : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    static X11ClipboardFetches *instance();
    // The window holding the X input focus; 0 for none, the pointer's root or no display.
    static quint32 focusedWindow();

    bool nativeEventFilter(const QByteArray &eventType, void *message, long *result) override;

signals:
    void fetched();

private:
    X11ClipboardFetches();

    unsigned m_clipboard = 0;
    unsigned m_targets = 0;
    unsigned m_timestamp = 0;
    unsigned m_multiple = 0;
};
