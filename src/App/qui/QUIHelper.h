#pragma once

#include <QString>

#include <functional>

// UI helpers of the widget kit that the core calls.
class QUIHelper
{
public:
    // Shows the text (type 0 information, 1 question, 2 error) and the user's answer; the
    // widget kit installs the box, tests a recorder.
    using MessageBoxHandler = std::function<int(const QString &text, int type)>;

    // A modal message box; returns when it is closed. Without an installed box the text is
    // logged and 0 returned.
    static int showMessageBox(const QString &text, int type);

    // Installs the box; an empty handler brings back the logging default. Returns the previous one.
    static MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler);
};
