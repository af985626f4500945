#pragma once

#include <QSignalSpy>
#include <QStringList>

class Toast;

namespace KelvarinTest {

// The tips asked of the toast from its making on; tips asked for earlier are delivered first
// and not counted. Tips reach the toast queued: each look delivers those asked for so far.
class TipSpy
{
public:
    TipSpy();

    // Each tip as "kind|text|milliseconds".
    QStringList texts();
    // The text of each tip.
    QStringList messages();

private:
    static Toast *flushed();

    QSignalSpy m_spy;
};

} // namespace KelvarinTest
