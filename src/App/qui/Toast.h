#pragma once

#include <QColor>
#include <QObject>
#include <QString>

#include <atomic>

class ToastDlg;

// The process-wide transient tip: one small coloured box that shows on top of every window
// without taking the keyboard focus and hides itself after the given time. A new tip replaces
// the one on screen. Any thread may ask for a tip; the box lives on the GUI thread.
class Toast : public QObject
{
    Q_OBJECT
public:
    // The one instance. Whichever thread calls first, the object belongs to the GUI thread and
    // its box is built there.
    static Toast *instance();

    // Shows text in the colour of level (0 information, 1 warning, any other value error) for
    // durationMs milliseconds, unless tips are suppressed. On the GUI thread the tip shows at
    // once; from another thread it is queued there, in order of posting.
    static void showTip(int level, const QString &text, int durationMs);
    // While set, new tips are dropped (a tip on screen still goes at its time).
    static void setSuppressed(bool suppressed);
    static bool isSuppressed();

    // The background colour of a level.
    static QColor levelColor(int level);

    // The tip box; null before it was built and without a widget application.
    ToastDlg *dialog() const { return m_dialog; }
    // Id of the armed hide timer; 0 when none.
    int hideTimerId() const { return m_timerId; }

signals:
    // Emitted on the GUI thread for every tip that is shown.
    void tipRequested(int level, const QString &text, int durationMs);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    Toast();

    // GUI thread only.
    ToastDlg *ensureDialog();
    void present(int level, const QString &text, int durationMs);

    ToastDlg *m_dialog = nullptr;
    int m_timerId = 0;

    static std::atomic<bool> s_suppressed;
};
