#pragma once

#include "ScreenShotInterface.h"

#include <QAtomicInt>

namespace KelvarinTest {

// A capture plug-in whose end the test reports: runCapture only counts (on whatever thread
// calls it) and returns; finishCapture emits finish.
class ScriptedScreenCapture : public ScreenShotInterface
{
    Q_OBJECT
public:
    void runCapture() override;
    int runs() const { return m_runs.loadAcquire(); }
    void finishCapture(int exitCode) { emit finish(exitCode); }

private:
    QAtomicInt m_runs;
};

} // namespace KelvarinTest
