#pragma once

#include "qui/control/IZWidget.h"

#include <QDateTimeEdit>

// An editor of a date-time text field ("yyyy-MM-dd hh:mm:ss"; "yyyy-MM-dd" is read too). It
// stays disabled and silent until a refresh finds it bound.
class ZDateTimeEdit : public QDateTimeEdit, public IZWidget
{
    Q_OBJECT
public:
    explicit ZDateTimeEdit(QWidget *parent = nullptr);

    void refresh() override;

private slots:
    void DateTimeEdit_dateTimeChanged(const QDateTime &dateTime);
};
