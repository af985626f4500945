#pragma once

#include <QString>

#include <functional>

class DeviceContext;
class QWidget;

// Makes the program's separate web windows (WebWindow) for code that does not link the browser,
// and steers a window it made (its address and its title). The browser installs the maker and
// the steering at start-up; without them no window is made and nothing is steered. The window
// comes back hidden, without a parent, and belongs to the caller. GUI thread only.
class WebWindowMaker
{
public:
    // address, mark (the window's title), device context -> a hidden window, or null.
    using Maker =
        std::function<QWidget *(const QString &address, const QString &mark, DeviceContext *context)>;
    // A made window and the address it is to load.
    using Navigator = std::function<void(QWidget *window, const QString &address)>;
    // A made window and its new title.
    using Titler = std::function<void(QWidget *window, const QString &title)>;

    WebWindowMaker() = delete;

    // Installs the maker and the steering; empty ones remove them.
    static void install(Maker maker, Navigator navigator = Navigator(), Titler titler = Titler());
    static bool isInstalled();
    // The new window, or null when no maker is installed or it made none.
    static QWidget *make(const QString &address, const QString &mark, DeviceContext *context);
    // Points a made window at the address; false when nothing is installed or the window is null.
    static bool navigateToUrl(QWidget *window, const QString &address);
    // Sets a made window's title (window title and title panel); false as above.
    static bool setTitle(QWidget *window, const QString &title);
};
