#include "qui/control/ZColorComboBox.h"

#include "orm/data/DataCore.h"

#include <QCoreApplication>
#include <QListView>
#include <QMetaEnum>
#include <QPixmap>
#include <QSignalBlocker>

ZColorComboBox::ZColorComboBox(QWidget *parent) : ZComboBox(parent, false, -1)
{
    setView(new QListView(this));
    struct Entry
    {
        const char *text;
        Qt::GlobalColor color;
    };
    static const Entry entries[] = {
        {"黑", Qt::black},        {"白", Qt::white},      {"深灰", Qt::darkGray}, {"灰", Qt::gray},
        {"浅灰", Qt::lightGray},  {"红", Qt::red},        {"绿", Qt::green},      {"蓝", Qt::blue},
        {"青", Qt::cyan},         {"洋红", Qt::magenta},  {"黄", Qt::yellow},     {"暗红", Qt::darkRed},
        {"墨绿", Qt::darkGreen},  {"深蓝", Qt::darkBlue}, {"深青", Qt::darkCyan}, {"紫红", Qt::darkMagenta},
        {"暗黄", Qt::darkYellow},
    };
    QPixmap swatch(16, 12);
    for (const Entry &entry : entries)
        addColorItem(swatch, QCoreApplication::translate("TUI", entry.text), QColor(entry.color));
}

void ZColorComboBox::addColorItem(QPixmap &swatch, const QString &text, const QColor &color)
{
    swatch.fill(color);
    addItem(QIcon(swatch), text, color);
}

QColor ZColorComboBox::colorFromText(const QString &text)
{
    if (!text.contains(QLatin1String("qt"), Qt::CaseInsensitive))
        return QColor(text);
    // The name of a Qt colour constant, e.g. "Qt::darkBlue".
    static const QString prefix = QStringLiteral("Qt::");
    const QString trimmed = text.trimmed();
    if (!trimmed.startsWith(prefix))
        return QColor();
    const QMetaEnum colors = QMetaEnum::fromType<Qt::GlobalColor>();
    bool ok = false;
    const int value = colors.keyToValue(trimmed.mid(prefix.size()).toLatin1().constData(), &ok);
    if (!ok || value < Qt::black || value > Qt::darkYellow)
        return QColor();
    return QColor(static_cast<Qt::GlobalColor>(value));
}

void ZColorComboBox::ComboBox_currentTextChanged(const QString &)
{
    const int index = currentIndex();
    if (isBound() && index >= 0 && index < count())
        storeValue(itemData(index));
}

void ZColorComboBox::refresh()
{
    QSignalBlocker blocker(this);
    const DataCore *record = boundRecord();
    if (!record) {
        selectDefault();
        return;
    }
    QVariant value;
    if (!record->getValue(boundFieldName(), value)) {
        blocker.unblock();
        selectDefault();
        return;
    }
    const QColor color = colorFromText(value.toString());
    int index = -1;
    for (int i = 0; color.isValid() && i < count(); ++i) {
        if (itemData(i).value<QColor>() == color) {
            index = i;
            break;
        }
    }
    if (index >= 0)
        setCurrentIndex(index);
    else
        selectDefault();
}
