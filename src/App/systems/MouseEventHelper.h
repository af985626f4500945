#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <map>

class X11InputRecorder;

// Turns a desktop-wide gesture, the mouse wheel turned while the left button is held, into the
// signals leftButtonScrollUp and leftButtonScrollDown. It only watches: the wheel still scrolls
// the window under the pointer.
class MouseEventHelper : public QObject
{
    Q_OBJECT
public:
    // Created on first call with the application object as its parent, on the GUI thread.
    static MouseEventHelper *getInstance();

    bool isRegistered() const { return registered; }
    bool isHookInstalled() const;

    // Installs the global mouse hook; false when it could not be installed.
    bool installHook();
    static void registerHandler(const QString &name, std::function<void()> handler);
    void unregisterEvents();

    ~MouseEventHelper() override;

signals:
    void leftButtonScrollUp();
    void leftButtonScrollDown();

public slots:
    void registerEvents();
    void leftButtonScrollUpFromHook();
    void leftButtonScrollDownFromHook();

private:
    explicit MouseEventHelper(QObject *parent);

    // The hook procedure: an X button event and its button number.
    void mouseProc(int type, int button);
    void uninstallHook();

    static std::map<QString, std::function<void()>> handlers;

    bool registered = false;
    bool leftButtonDown = false;
    X11InputRecorder *hook = nullptr;
};
