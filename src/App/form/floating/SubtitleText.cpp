#include "form/floating/SubtitleText.h"

#include "util/AppHelper.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

namespace SubtitleText {

void showFitted(QLabel *label, const QString &text, int width)
{
    label->setText(QFontMetrics(label->font()).elidedText(text, Qt::ElideLeft, qMax(0, width)));
}

QRect cursorArea()
{
    const QScreen *screen = AppHelper::getCurrentScreen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

} // namespace SubtitleText
