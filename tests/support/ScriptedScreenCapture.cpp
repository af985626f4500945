#include "ScriptedScreenCapture.h"

namespace KelvarinTest {

void ScriptedScreenCapture::runCapture()
{
    m_runs.fetchAndAddOrdered(1);
}

} // namespace KelvarinTest
