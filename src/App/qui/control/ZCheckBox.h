#pragma once

#include "qui/control/IZWidget.h"

#include <QCheckBox>

// A yes/no editor: stores 1 for checked or partly checked, 0 for unchecked.
class ZCheckBox : public QCheckBox, public IZWidget
{
    Q_OBJECT
public:
    explicit ZCheckBox(QWidget *parent = nullptr);

    void refresh() override;

private slots:
    void CheckBox_stateChanged(int state);

private:
    bool m_loading = false;
};
