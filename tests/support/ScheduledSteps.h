#pragma once

#include <QList>

#include <functional>

namespace KelvarinTest {

// Delayed steps handed to a replaceable scheduler, run by the test: each with its programmed
// delay, in the order they were scheduled.
struct ScheduledSteps
{
    using Step = std::function<void()>;

    std::function<void(int, Step)> scheduler()
    {
        return [this](int delayMs, Step step) {
            delays << delayMs;
            steps << std::move(step);
        };
    }
    // Runs the oldest step; false when none is due.
    bool fire()
    {
        if (steps.isEmpty())
            return false;
        steps.takeFirst()();
        return true;
    }

    QList<int> delays;
    QList<Step> steps;
};

} // namespace KelvarinTest
