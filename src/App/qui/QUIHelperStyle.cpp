#include "qui/QUIHelper.h"

#include "QsLog.h"

#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QFile>
#include <QFontDatabase>
#include <QPalette>
#include <QTextCodec>
#include <QTranslator>

QTranslator *QUIHelper::translator = nullptr;

namespace QUIHelperStyle {

// The style sheet of a file: its bytes up to the first zero byte, as Latin-1. False when the
// file cannot be opened.
bool readStyleSheet(const QString &path, QString &qss)
{
    QFile file(path);
    if (!file.open(QFile::ReadOnly))
        return false;
    QByteArray bytes = file.readAll();
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    qss = QString::fromLatin1(bytes);
    return true;
}

// Sets the application palette from a colour text; a text that is no colour leaves it.
void setPaletteColor(const QString &colorText, const QString &path)
{
    const QColor color(colorText);
    if (!color.isValid()) {
        QLOG_WARN() << "Style sheet" << path << "names no palette colour:" << colorText;
        return;
    }
    QApplication::setPalette(QPalette(color));
}

} // namespace QUIHelperStyle

void QUIHelper::setUtf8Codec(bool on)
{
    if (on)
        QTextCodec::setCodecForLocale(QTextCodec::codecForName("utf-8"));
}

void QUIHelper::applyStyleSheetFile(const QString &path)
{
    QString qss;
    if (!QUIHelperStyle::readStyleSheet(path, qss))
        return;
    const int index = qss.indexOf(QLatin1String("QPalette"));
    if (index >= 0)
        QUIHelperStyle::setPaletteColor(qss.mid(index + 20, 7), path);
    qApp->setStyleSheet(qss);
}

void QUIHelper::loadTranslation(const QString &language)
{
    const QString path = QStringLiteral(":/resource/translations/%1.qm").arg(language);
    if (!QFile::exists(path))
        return;
    if (translator) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
        translator = nullptr;
    }
    translator = new QTranslator(qApp);
    if (translator->load(path))
        QCoreApplication::installTranslator(translator);
}

void QUIHelper::setCompleter(QComboBox *box, const QStringList &items)
{
    box->setEditable(true);
    auto *completer = new QCompleter(items, box);
    completer->setFilterMode(Qt::MatchContains);
    box->setCompleter(completer);
}

void QUIHelper::setApplicationFont(int pixelSize)
{
    // The family of the Windows design; here its Noto CJK stand-ins when installed.
    static const bool substituted = [] {
        QFont::insertSubstitutions(QStringLiteral("MicroSoft Yahei"),
                                   {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans SC")});
        return true;
    }();
    Q_UNUSED(substituted)
    QFont font(QStringLiteral("MicroSoft Yahei"));
    font.setPixelSize(pixelSize);
    QApplication::setFont(font);
}

QFont QUIHelper::addFont(const QString &fontFile, const QString &family)
{
    if (!QFontDatabase().families().contains(family)) {
        const int id = QFontDatabase::addApplicationFont(fontFile);
        if (QFontDatabase::applicationFontFamilies(id).isEmpty())
            QLOG_DEBUG() << qUtf8Printable(QStringLiteral("load %1 error").arg(family));
    }
    QFont font;
    if (QFontDatabase().families().contains(family)) {
        font = QFont(family);
        font.setHintingPreference(QFont::PreferNoHinting);
    }
    return font;
}

void QUIHelper::getQssColor(const QString &qss, QString &textColor, QString &panelColor, QString &borderColor,
                            QString &normalColorStart, QString &normalColorEnd, QString &darkColorStart,
                            QString &darkColorEnd, QString &highColor)
{
    const struct
    {
        const char *tag;
        QString &color;
    } tags[] = {{"TextColor:", textColor},           {"PanelColor:", panelColor},
                {"BorderColor:", borderColor},       {"NormalColorStart:", normalColorStart},
                {"NormalColorEnd:", normalColorEnd}, {"DarkColorStart:", darkColorStart},
                {"DarkColorEnd:", darkColorEnd},     {"HighColor:", highColor}};
    for (const auto &entry : tags) {
        const QLatin1String tag(entry.tag);
        const int index = qss.indexOf(tag);
        if (index >= 0)
            entry.color = qss.mid(index + tag.size(), 7);
    }
}

void QUIHelper::setStyleWithColors(const QString &path, QString &textColor, QString &panelColor,
                                   QString &borderColor, QString &normalColorStart, QString &normalColorEnd,
                                   QString &darkColorStart, QString &darkColorEnd, QString &highColor)
{
    QString qss;
    if (!QUIHelperStyle::readStyleSheet(path, qss))
        return;
    getQssColor(qss, textColor, panelColor, borderColor, normalColorStart, normalColorEnd, darkColorStart,
                darkColorEnd, highColor);
    QUIHelperStyle::setPaletteColor(panelColor, path);
    qApp->setStyleSheet(qss);
}

void QUIHelper::setStyleWithPalette(const QString &path, QString &paletteColor, QString &textColor)
{
    QString qss;
    if (!QUIHelperStyle::readStyleSheet(path, qss))
        return;
    paletteColor = qss.mid(20, 7);
    textColor = qss.mid(49, 7);
    QUIHelperStyle::setPaletteColor(paletteColor, path);
    qApp->setStyleSheet(qss);
}
