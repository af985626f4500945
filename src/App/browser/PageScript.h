#pragma once

#include <QString>

class QUrl;

namespace PageScript {

// The text as the content of a JavaScript string literal in either quote style: backslash,
// both quotes, line breaks, other control characters and the two Unicode line terminators
// are escaped, so the page receives the text unchanged.
QString escape(const QString &text);

// The code wrapped so that it runs only in a document of the page's origin (scheme, host and
// port; for a page without host, such as a file, also its path), checked in the same script by
// the document's own location, which page scripts cannot change. The script's value is true when
// the code ran, false when the document is another page's. An invalid page runs nothing.
QString forPage(const QUrl &page, const QString &code);

} // namespace PageScript
