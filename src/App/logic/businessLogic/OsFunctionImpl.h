#pragma once

#include "systems/x11/X11KeyInjector.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

// The device functions that are plain desktop actions: keys and key chords sent to the focused
// window, locking the session, starting the desktop's tools, a program or a folder window, and
// opening a web address. No state; callers make one for each call on the GUI thread.
//
// Keys go through the XTest key injector as virtual-key codes. Programs start detached by
// argument vector, files, folders and addresses through the desktop's handler: no shell ever
// sees a path or a setting. Each operation returns false when its action could not be done.
class OsFunctionImpl
{
public:
    using KeyEvent = X11KeyInjector::KeyEvent;
    // Sends the events in order; the number the X server accepted.
    using KeySender = std::function<int(const QVector<KeyEvent> &events)>;
    // Runs the step once, delayMs later, on the calling thread.
    using Scheduler = std::function<void(int delayMs, std::function<void()> step)>;

    // The pause between the steps of Win+D and Alt+Tab.
    static constexpr int ChordPauseMs = 50;
    static constexpr int LockTimeoutMs = 5000;

    // The desktop tools: the settings key holding the argument vector (program first; a list
    // or one text split like a command line, without a shell) and its Debian default.
    struct Tool
    {
        const char *settingKey;
        const char *defaultCommand;
    };
    static const Tool Calculator;
    static const Tool TaskManager;
    static const Tool ControlPanel;
    static const Tool ProgramsAndFeatures;
    static const Tool CommandPrompt;
    static const Tool MouseSettings;
    static const Tool Notepad;

    OsFunctionImpl() = default;

    bool pressEnter();
    bool pressBackspace();
    // Super+D: Super down, D down, D up, Super up, each ChordPauseMs after the one before.
    bool showDesktop();
    // modifiers: Qt keyboard-modifier bits (Control, Alt and Shift are used); key: a Qt key
    // code. Modifiers down, key down, modifiers up in the same order, key up.
    bool sendShortcut(int modifiers, int key);
    // An address without "http://" or "https://" gets "http://" in front.
    bool openUrl(const QString &address);
    // Alt and Tab down, ChordPauseMs later Alt and Tab up.
    bool switchWindow();
    // "loginctl lock-session"; false when the program is missing or refuses.
    bool lockScreen();
    // Alt down, F4 down, Alt up, F4 up.
    bool closeWindow();
    // The home folder in the desktop's file manager.
    bool openThisPc();
    bool openCalculator();
    bool openTaskManager();
    bool openControlPanel();
    bool openProgramsAndFeatures();
    bool openCommandPrompt();
    bool openMouseSettings();
    // Starts exactly that file as a program.
    bool startProgram(const QString &path);
    // A regular executable file starts as a program; anything else opens with the desktop's
    // handler. An empty path does nothing.
    bool openLocation(const QString &path);

    // The argument vector of a tool from the settings, its default when unset.
    static QStringList toolCommand(const Tool &tool);

    // Test seams; null restores the XTest injector and Qt's single-shot timers.
    static void setKeySender(KeySender sender);
    static void setScheduler(Scheduler scheduler);

private:
    // Virtual-key codes of the chords.
    static constexpr int VkBack = 0x08;
    static constexpr int VkTab = 0x09;
    static constexpr int VkReturn = 0x0D;
    static constexpr int VkAlt = 0x12;
    static constexpr int VkD = 0x44;
    static constexpr int VkLeftWindows = 0x5B;
    static constexpr int VkF4 = 0x73;

    bool startTool(const Tool &tool);
    static int sendKeys(const QVector<KeyEvent> &events);
    static void schedule(int delayMs, std::function<void()> step);
};
