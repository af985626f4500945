#pragma once

#include <QStringList>

namespace KelvarinTest {

class LogCapture;

// One set of marker texts for the tests that check what log lines may carry: secrets a fake
// server puts into addresses, replies and error texts, and words a user said or had translated.
// No log line may hold any of them, at any level.
namespace LogMarkers {

// A device or login token, as it appears in an address's query.
QString token();
// A password or key a reply or error text carries.
QString secret();
// Recognised words (dictation, recording, meeting).
QString sentence();
// A translation of them.
QString translation();

// "token=<token>", "\"password\": \"<secret>\"" and "Authorization: Bearer <secret>" in one
// text, as a careless server writes them into a reply or an error message.
QString secretsText();

QStringList all();

// The lines holding any marker.
QStringList leaks(const QStringList &lines);
QStringList leaks(const LogCapture &log);

} // namespace LogMarkers
} // namespace KelvarinTest
