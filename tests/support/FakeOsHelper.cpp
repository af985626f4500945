#include "FakeOsHelper.h"

#include "systems/OsHelperWin.h"

namespace KelvarinTest {

NoCaretOsHelper::NoCaretOsHelper()
{
    OsHelperWin::setInstance(this);
}

NoCaretOsHelper::~NoCaretOsHelper()
{
    OsHelperWin::setInstance(nullptr);
}

bool NoCaretOsHelper::caretPosition(QPoint &)
{
    return false;
}

} // namespace KelvarinTest
