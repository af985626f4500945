#include "qui/control/ZDateTimeEdit.h"

#include "orm/data/DataCore.h"

#include <QSignalBlocker>

namespace {
const QString kStoredDateTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");
}

ZDateTimeEdit::ZDateTimeEdit(QWidget *parent) : QDateTimeEdit(parent)
{
    setEnabled(false);
    setDisplayFormat(kStoredDateTimeFormat);
    connect(this, &QDateTimeEdit::dateTimeChanged, this, &ZDateTimeEdit::DateTimeEdit_dateTimeChanged);
    blockSignals(true);
}

void ZDateTimeEdit::DateTimeEdit_dateTimeChanged(const QDateTime &dateTime)
{
    storeText(dateTime.toString(kStoredDateTimeFormat));
}

void ZDateTimeEdit::refresh()
{
    setEnabled(false);
    blockSignals(true);
    if (!isBound()) {
        blockSignals(false);
        return;
    }
    // Signals come back on every way out from here.
    struct Unblock
    {
        QObject *object;
        ~Unblock() { object->blockSignals(false); }
    } unblock{this};

    setEnabled(true);
    setCalendarPopup(true);
    const Meta_Field *field = boundField();
    if (!field)
        return;

    const QStringList words = field->attribute(QString()).split(QLatin1Char('|'));
    for (int i = 0; i + 1 < words.size(); i += 2) {
        if (words.at(i).toUpper() == QLatin1String("DATETIMECHECK") &&
            words.at(i + 1).toUpper() == QLatin1String("LESSNOW"))
            setMaximumDateTime(QDateTime::currentDateTime().addMSecs(3600000));
    }

    const QString text = field->toVariant(boundRecord()).toString();
    QDateTime value = QDateTime::fromString(text, kStoredDateTimeFormat);
    if (!value.isValid())
        value = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (value.isValid())
        setDateTime(value);
}
