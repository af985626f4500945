#pragma once

#include <QStringList>

class QWidget;

// Drives the X display of a test (Xvfb under xvfb-run) with xdotool.
namespace XDisplayTools {

// True when DISPLAY is set and xdotool is installed.
bool available();

// Runs xdotool with the arguments and waits for it; true when it exited with 0.
bool xdotool(const QStringList &arguments, int timeoutMs = 10000);

// Shows the widget, waits until the server exposed it and gives it the X input focus.
bool showAndFocus(QWidget *widget);

} // namespace XDisplayTools
