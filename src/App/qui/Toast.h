#pragma once

#include <QObject>
#include <QString>

#include <atomic>

// The process-wide tip front: any thread asks for a tip here; the widget kit's tip
// window, connected to tipRequested, shows it.
class Toast : public QObject
{
    Q_OBJECT
public:
    static Toast *instance();

    // Hands the tip to the toast object's thread unless tips are suppressed. Level 0 is
    // a plain tip, 1 a warning, any other value an error.
    static void showTip(int level, const QString &text, int durationMs);
    static void setSuppressed(bool suppressed);
    static bool isSuppressed();

signals:
    // Emitted on the toast object's thread for every tip that is not suppressed.
    void tipRequested(int level, const QString &text, int durationMs);

private:
    Toast() = default;

    static std::atomic<bool> s_suppressed;
};
