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

// Delayed steps handed to a replaceable scheduler, each kept with its programmed delay until the
// test fires it, oldest first.
struct StepClock
{
    struct Step
    {
        int delayMs;
        std::function<void()> run;
    };

    std::function<void(int, std::function<void()>)> scheduler()
    {
        return [this](int delayMs, std::function<void()> run) { steps.append({delayMs, std::move(run)}); };
    }
    // Runs the oldest step; its delay, or -1 when none is due.
    int fire()
    {
        if (steps.isEmpty())
            return -1;
        Step step = steps.takeFirst();
        step.run();
        return step.delayMs;
    }

    QList<Step> steps;
};

} // namespace KelvarinTest
