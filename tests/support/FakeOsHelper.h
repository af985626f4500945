#pragma once

#include "systems/linux/LinuxOsHelper.h"

namespace KelvarinTest {

// The platform's OS helper, except that the foreground window shows no text caret. Installed
// with OsHelperWin::setInstance for its lifetime.
class NoCaretOsHelper : public LinuxOsHelper
{
public:
    NoCaretOsHelper();
    ~NoCaretOsHelper() override;
    NoCaretOsHelper(const NoCaretOsHelper &) = delete;
    NoCaretOsHelper &operator=(const NoCaretOsHelper &) = delete;

    bool caretPosition(QPoint &point) override;
};

} // namespace KelvarinTest
