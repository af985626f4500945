#pragma once

class QScreen;
class QString;
class QWidget;

// Metrics of a screen and the scaling of layout margins and spacings by its logical DPI
// relative to 96. GUI thread only.
class StyleHelper
{
public:
    StyleHelper() = delete;

    // Records the screen's size and logical DPI, then multiplies the contents margins and
    // spacings of every layout below the root by DPI / 96 (each cut toward zero).
    static void scaleLayouts(QScreen *screen, QWidget *root);

    // A colour of the product catalogue, which keeps it without its leading "#", as a style sheet
    // value: a gradient or a colour starting with "#" as it is, any other text after a "#";
    // empty stays empty.
    static QString sheetColour(const QString &catalogueColour);

    static int screenWidth() { return s_screenWidth; }
    static int screenHeight() { return s_screenHeight; }
    static int logicalDpi() { return s_logicalDpi; }
    // 0 until scaleLayouts ran.
    static double scale() { return s_scale; }

private:
    static int s_screenWidth;
    static int s_screenHeight;
    static int s_logicalDpi;
    static double s_scale;
};
