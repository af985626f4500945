#pragma once

#include <QString>
#include <QStringList>

#include <memory>

#include <sys/types.h>

namespace KelvarinTest {

// An X server of the test's own (Xvfb, or a nested Xephyr) on a display number the
// server picks itself (-displayfd). Stopped when the object goes.
class XServer
{
public:
    // program: "Xvfb" or "Xephyr"; arguments after the display options; hostDisplay:
    // the display a nested server shows its screens on.
    XServer(const QString &program, const QStringList &arguments, const QString &hostDisplay = QString());
    ~XServer();
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;

    bool isRunning() const { return m_pid > 0 && !m_display.isEmpty(); }
    // ":N", empty when the server did not start.
    QString display() const { return m_display; }

private:
    pid_t m_pid = -1;
    QString m_display;
};

// Two monitors side by side as Qt sees them: screen 0 at 0,0 800x600 (primary) and
// screen 1 at 800,0 640x480, so the desktop's bounding box has a gap below screen 1.
// Xvfb lays all its screens at the origin, so the monitors are those of a nested
// Xephyr with Xinerama (without RANDR, which would report only one screen).
class TwoScreenDesktop
{
public:
    TwoScreenDesktop();
    ~TwoScreenDesktop();

    bool isRunning() const;
    QString display() const;
    // Points DISPLAY at the desktop; call before the application object exists.
    // False (and DISPLAY unchanged) when it did not start.
    bool makeCurrent() const;

private:
    std::unique_ptr<XServer> m_host;
    std::unique_ptr<XServer> m_desktop;
};

} // namespace KelvarinTest
