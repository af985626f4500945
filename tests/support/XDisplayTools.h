#pragma once

#include <QStringList>

#include <memory>

class QProcess;
class QWidget;
struct _XDisplay;

// Drives the X display of a test (Xvfb under xvfb-run) with xdotool.
namespace XDisplayTools {

// True when DISPLAY is set and xdotool is installed.
bool available();

// Runs xdotool with the arguments and waits for it; true when it exited with 0.
bool xdotool(const QStringList &arguments, int timeoutMs = 10000);
// The trimmed standard output of xdotool; empty when it failed.
QString xdotoolOutput(const QStringList &arguments, int timeoutMs = 10000);

// Shows the widget, waits until the server exposed it and gives it the X input focus.
bool showAndFocus(QWidget *widget);

// Another client (xclip) owning the X primary selection with the text, as when the user
// highlights it in another program. The selection is dropped when the object goes.
class PrimarySelection
{
public:
    explicit PrimarySelection(const QString &text);
    ~PrimarySelection();
    PrimarySelection(const PrimarySelection &) = delete;
    PrimarySelection &operator=(const PrimarySelection &) = delete;

    // xclip runs and has read the text.
    bool isOwning() const;

private:
    std::unique_ptr<QProcess> m_xclip;
};

// The keyboard as a user may have left it: Caps Lock on, and a second layout group active whose
// letter keys give Cyrillic letters. Restored when the object goes.
class KeyboardState
{
public:
    KeyboardState(bool capsLock, bool secondGroup);
    ~KeyboardState();
    KeyboardState(const KeyboardState &) = delete;
    KeyboardState &operator=(const KeyboardState &) = delete;

    // The server holds the state asked for.
    bool isSet() const;

private:
    _XDisplay *m_display = nullptr;
    bool m_capsLock = false;
    bool m_secondGroup = false;
    QList<int> m_letterKeys;
    QList<QList<unsigned long>> m_savedSymbols;
};

} // namespace XDisplayTools
