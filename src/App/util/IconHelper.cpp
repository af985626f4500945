#include "util/IconHelper.h"

#include "QsLog.h"

#include <QAbstractButton>
#include <QFile>
#include <QFontDatabase>

void initWidgetKitResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(widget_kit);
        return true;
    }();
    Q_UNUSED(done)
}

IconHelper *IconHelper::s_instance = nullptr;
bool IconHelper::s_initialised = false;
int IconHelper::s_globalOption = -1;

IconHelper::IconHelper(const QString &fontFile, const QString &fontName, QObject *parent) : QObject(parent)
{
    initWidgetKitResources();
    QFontDatabase database;
    if (!database.families().contains(fontName) && QFile::exists(fontFile)) {
        const int id = QFontDatabase::addApplicationFont(fontFile);
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        QLOG_DEBUG() << "add font" << families;
        if (families.isEmpty())
            QLOG_DEBUG() << qUtf8Printable(QStringLiteral("load %1 error").arg(fontName));
    }
    if (QFontDatabase().families().contains(fontName)) {
        m_iconFont = QFont(fontName);
        m_iconFont.setHintingPreference(QFont::PreferNoHinting);
    }
}

void IconHelper::initFont()
{
    if (s_initialised)
        return;
    s_initialised = true;
    if (!s_instance)
        s_instance = new IconHelper(QString::fromLatin1(fontFile), QString::fromLatin1(fontFamily));
}

void IconHelper::setIcon(QAbstractButton *button, const QChar &glyph, int pixelSize)
{
    initFont();
    if (!s_instance || !button)
        return;
    s_instance->m_iconFont.setStyleStrategy(QFont::PreferQuality);
    s_instance->m_iconFont.setPixelSize(pixelSize);
    button->setFont(s_instance->m_iconFont);
    button->setText(glyph);
}

void IconHelper::setGlobalOption(int option)
{
    s_globalOption = option;
}

int IconHelper::globalOption()
{
    return s_globalOption;
}
