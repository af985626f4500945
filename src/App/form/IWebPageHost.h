#pragma once

#include <QRect>
#include <QString>

struct KeyAction;

// What the typing output needs of the main window's web pages: the current tab's view and the
// web windows that page actions open. The embedded browser installs the implementation on the
// GUI thread; without one there is no current web view and no page window. Called on the GUI
// thread only.
class IWebPageHost
{
public:
    virtual ~IWebPageHost() = default;

    // The action mark of the web view of the current tab ("WebJs", "CustomJs", "TypingEnter"
    // occur in it); empty when the current tab is no web view.
    virtual QString currentViewMark() const = 0;
    // Gives the current tab's web view the keyboard focus; false when there is none.
    virtual bool focusCurrentView() = 0;
    // The web window of the page action sends the text it collected through its custom page
    // script; false when the action has no window or its page takes no custom script. The
    // action is a copy whose spare member holds the window the device logic preloaded for it.
    virtual bool sendCustomJsText(KeyAction *action) = 0;
    // Writes the text into the input element of the current tab's page; false when the page has
    // none or there is no current view.
    virtual bool webjs_setString(const QString &text) = 0;
    // Presses the post button of the current tab's page.
    virtual void webjs_submit1() = 0;
    // The available geometry of the screen the main window was last on; null when unknown.
    virtual QRect lastAvailableGeometry() const = 0;
    // The address of the device tab's page (the first tab of type 1), as the tab has it while its
    // view shows that page; null when there is no device tab.
    virtual QString deviceTabAddress() const { return QString(); }

    // The installed host (not owned), or null. Installing null removes it.
    static void install(IWebPageHost *host);
    static IWebPageHost *installed();
};
