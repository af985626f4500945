#pragma once

#include <QString>

#include <functional>

class DeviceContext;
class QWidget;

// Makes the program's separate web windows (WebWindow) for code that does not link the browser.
// The browser installs the maker at start-up; without one no window is made. The window comes
// back hidden, without a parent, and belongs to the caller. GUI thread only.
class WebWindowMaker
{
public:
    // address, mark (the window's title), device context -> a hidden window, or null.
    using Maker =
        std::function<QWidget *(const QString &address, const QString &mark, DeviceContext *context)>;

    WebWindowMaker() = delete;

    // Installs the maker; an empty one removes it.
    static void install(Maker maker);
    static bool isInstalled();
    // The new window, or null when no maker is installed or it made none.
    static QWidget *make(const QString &address, const QString &mark, DeviceContext *context);
};
