#include "XDisplayTools.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace XDisplayTools {

bool available()
{
    return !qgetenv("DISPLAY").isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
}

bool xdotool(const QStringList &arguments, int timeoutMs)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QString xdotoolOutput(const QStringList &arguments, int timeoutMs)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return QString();
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QString();
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

bool showAndFocus(QWidget *widget)
{
    widget->show();
    widget->activateWindow();
    if (!QTest::qWaitForWindowExposed(widget))
        return false;
    const QString id = QString::number(widget->winId());
    if (!xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), id}))
        return false;
    return QTest::qWaitForWindowActive(widget);
}

PrimarySelection::PrimarySelection(const QString &text) : m_xclip(new QProcess)
{
    // xclip reports each request it serves on stderr.
    m_xclip->setStandardOutputFile(QProcess::nullDevice());
    m_xclip->setStandardErrorFile(QProcess::nullDevice());
    // -quiet keeps xclip in the foreground, serving the selection until it is killed.
    m_xclip->start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("primary"),
                                             QStringLiteral("-quiet"), QStringLiteral("-i")});
    if (!m_xclip->waitForStarted(10000))
        return;
    m_xclip->write(text.toUtf8());
    m_xclip->closeWriteChannel();
}

PrimarySelection::~PrimarySelection()
{
    if (m_xclip->state() != QProcess::NotRunning) {
        m_xclip->kill();
        m_xclip->waitForFinished(10000);
    }
}

bool PrimarySelection::isOwning() const
{
    return m_xclip->state() == QProcess::Running;
}

KeyboardState::KeyboardState(bool capsLock, bool secondGroup)
    : m_display(XOpenDisplay(nullptr)), m_capsLock(capsLock), m_secondGroup(secondGroup)
{
    if (!m_display)
        return;
    if (secondGroup) {
        for (unsigned long letter = XK_a; letter <= XK_z; ++letter) {
            const int keycode = XKeysymToKeycode(m_display, letter);
            int perKeycode = 0;
            KeySym *saved = XGetKeyboardMapping(m_display, static_cast<KeyCode>(keycode), 1, &perKeycode);
            QList<unsigned long> symbols;
            for (int i = 0; saved && i < perKeycode; ++i)
                symbols << saved[i];
            if (saved)
                XFree(saved);
            m_letterKeys << keycode;
            m_savedSymbols << symbols;
            // Cyrillic small letters from 0x6c0, capitals 0x20 above.
            const unsigned long cyrillic = 0x6c0 + (letter - XK_a);
            KeySym groups[4] = {letter, letter - 0x20, cyrillic, cyrillic + 0x20};
            XChangeKeyboardMapping(m_display, keycode, 4, groups, 1);
        }
        XSync(m_display, False);
        XkbLockGroup(m_display, XkbUseCoreKbd, 1);
    }
    if (capsLock)
        XkbLockModifiers(m_display, XkbUseCoreKbd, LockMask, LockMask);
    XSync(m_display, False);
}

KeyboardState::~KeyboardState()
{
    if (!m_display)
        return;
    XkbLockModifiers(m_display, XkbUseCoreKbd, LockMask, 0);
    XkbLockGroup(m_display, XkbUseCoreKbd, 0);
    for (int i = 0; i < m_letterKeys.size(); ++i) {
        QVector<KeySym> symbols;
        for (unsigned long symbol : m_savedSymbols[i])
            symbols << symbol;
        if (!symbols.isEmpty())
            XChangeKeyboardMapping(m_display, m_letterKeys[i], symbols.size(), symbols.data(), 1);
    }
    XSync(m_display, False);
    XCloseDisplay(m_display);
}

bool KeyboardState::isSet() const
{
    if (!m_display)
        return false;
    XkbStateRec state;
    if (XkbGetState(m_display, XkbUseCoreKbd, &state) != Success)
        return false;
    return bool(state.locked_mods & LockMask) == m_capsLock && (state.group == 1) == m_secondGroup;
}

} // namespace XDisplayTools
