#pragma once

#include <QFont>
#include <QObject>

class QAbstractButton;

// Puts single glyphs of the program's icon font ("iconfont", a compiled-in resource) on
// buttons. GUI thread only.
class IconHelper : public QObject
{
    Q_OBJECT
public:
    // Registers the font file unless its family is known already, and prepares the font
    // that buttons receive (the application's default font when the family is unavailable).
    IconHelper(const QString &fontFile, const QString &fontName, QObject *parent = nullptr);

    // Gives the button its own copy of the icon font at pixelSize and the glyph as its text.
    static void setIcon(QAbstractButton *button, const QChar &glyph, int pixelSize = 12);
    // Stored for callers that set it; nothing depends on it.
    static void setGlobalOption(int option);
    static int globalOption();

    QFont iconFont() const { return m_iconFont; }

    static constexpr const char *fontFile = ":/resource/font/iconfont.ttf";
    static constexpr const char *fontFamily = "iconfont";

private:
    static void initFont();

    QFont m_iconFont;

    static IconHelper *s_instance;
    static bool s_initialised;
    static int s_globalOption;
};

// Registers the widget kit's compiled-in resources (icon font, pictures) once.
void initWidgetKitResources();
