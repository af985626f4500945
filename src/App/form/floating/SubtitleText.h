#pragma once

#include <QRect>
#include <QString>

class QLabel;

namespace SubtitleText {

// Shows the text on one line of the label: cut at its start with an ellipsis when it is wider
// than the given width in the label's font.
void showFitted(QLabel *label, const QString &text, int width);
// The available area of the screen under the cursor, else the primary screen's.
QRect cursorArea();

} // namespace SubtitleText
