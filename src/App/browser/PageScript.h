#pragma once

#include <QString>

namespace PageScript {

// The text as the content of a JavaScript string literal in either quote style: backslash,
// both quotes, line breaks, other control characters and the two Unicode line terminators
// are escaped, so the page receives the text unchanged.
QString escape(const QString &text);

} // namespace PageScript
