#pragma once

#include "XServer.h"

#include <QByteArray>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <memory>

class QProcess;

namespace KelvarinTest {

// A desktop of the test's own for floating windows: one 1920 x 1080 Xvfb screen on which
// Debian's window manager (openbox) and compositing manager (xcompmgr) are started and stopped
// between rows.
class FloatingDesktop
{
public:
    FloatingDesktop();
    ~FloatingDesktop();
    FloatingDesktop(const FloatingDesktop &) = delete;
    FloatingDesktop &operator=(const FloatingDesktop &) = delete;

    bool isRunning() const { return m_server && m_server->isRunning(); }
    QString display() const { return isRunning() ? m_server->display() : QString(); }
    // Points DISPLAY at the desktop; call before the application object exists. False (and
    // DISPLAY unchanged) when it did not start.
    bool makeCurrent() const;

    // Starts openbox and waits until its event loop answers, or stops it; false when it did not.
    bool setWindowManager(bool on);
    // Starts xcompmgr and waits until it owns the compositing manager selection, or stops it.
    bool setCompositor(bool on);
    bool hasWindowManager() const { return m_openbox != nullptr; }
    bool hasCompositor() const { return m_xcompmgr != nullptr; }
    // Waits until no window manager keeps the hidden window (its WM_STATE is gone). Shown again
    // before that, it is mapped while the manager still lets it go, which then erases the states
    // the window asked for (kept above others) after Qt set them.
    bool waitUntilWithdrawn(quint64 window) const;
    // Where the X server has the window's top-left corner on the screen; (-1, -1) when unknown.
    QPoint windowPosition(quint64 window) const;

    // Whether the programs exist.
    static bool windowManagerAvailable();
    static bool compositorAvailable();

private:
    std::unique_ptr<XServer> m_server;
    std::unique_ptr<QProcess> m_openbox;
    std::unique_ptr<QProcess> m_xcompmgr;
};

// The user's program on the current display (peer_editor): a full-screen window of one colour
// whose text field holds the keyboard focus and which reports every key and mouse press and
// the field's text.
class PeerEditor
{
public:
    // Covering: a maximized window, covering the screen without the full-screen state; under a
    // window manager, windows kept above others stay above it (openbox takes a frameless window of
    // the screen's size for a full-screen one, and stacks it above them while it has the focus).
    enum class Screen
    {
        FullScreen,
        Covering
    };

    explicit PeerEditor(const QString &colour = QString(), Screen screen = Screen::FullScreen);
    ~PeerEditor();
    PeerEditor(const PeerEditor &) = delete;
    PeerEditor &operator=(const PeerEditor &) = delete;

    // Starts it, waits until it is shown and gives it the X input focus.
    bool start();
    // Its window, as xdotool names it.
    QString windowId() const { return m_windowId; }
    // Gives it the X input focus again.
    bool focus();
    // The keys' texts it got so far, in order.
    QString typed();
    // The presses it got so far, each "x y" in global coordinates.
    QStringList presses();
    // Waits until the typed text ends with the text.
    bool waitForTyped(const QString &text, int timeoutMs = 10000);
    // The field's text as last reported.
    QString text();
    // Blocks its event loop for the time, as a program busy with other work; returns once the
    // block began.
    bool block(int milliseconds);

private:
    void readLines();

    std::unique_ptr<QProcess> m_process;
    QString m_colour;
    Screen m_screen;
    QString m_windowId;
    QByteArray m_buffer;
    QString m_typed;
    QString m_text;
    QStringList m_presses;
    int m_blocks = 0;
};

} // namespace KelvarinTest
