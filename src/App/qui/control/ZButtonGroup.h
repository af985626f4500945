#pragma once

#include "qui/control/IZWidget.h"

#include <QButtonGroup>

// A whole-number field chosen by a group of buttons: the button id is the value.
class ZButtonGroup : public QButtonGroup, public IZWidget
{
    Q_OBJECT
public:
    explicit ZButtonGroup(QObject *parent = nullptr);

    void refresh() override;

private slots:
    void ButtonGroup_buttonClicked(int id);
};
