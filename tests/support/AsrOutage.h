#pragma once

#include <QByteArray>
#include <QStringList>

#include <functional>

class IAsrEngine;
class AsrSocketSession;

namespace KelvarinTest {

// Writes chunks to a recogniser whose service cannot be reached, in batches of ten, each batch
// once the previous one is kept and the open it started has ended (so every batch opens again).
// Then forgets the audio and deletes the engine. Returns every line logged meanwhile (TRACE).
QStringList logOfOutage(IAsrEngine *engine, AsrSocketSession *session,
                        const std::function<QByteArray(int)> &chunk, int chunks = 1000);

// The lines of the log at WARN and above.
QStringList loudLines(const QStringList &lines);

} // namespace KelvarinTest
