#pragma once

#include "qui/control/WithCustomData.h"

#include <QWidget>

class ClickableLabel;
class InfoLabel;
class QCheckBox;
class QHBoxLayout;
class QMouseEvent;
class QSpacerItem;

// A row with a check box; clickable text and information icons are added before the free space.
class CheckBoxItem : public QWidget, public WithCustomData
{
    Q_OBJECT
public:
    explicit CheckBoxItem(QWidget *parent = nullptr);

    QCheckBox *checkBox() const { return m_cbItem; }
    void setText(const QString &text);
    void hideCheckBox();
    ClickableLabel *addLabel(const QString &text);
    InfoLabel *addInfoLabel(const QString &tip, int tipDuration);
    QHBoxLayout *rowLayout() const { return m_hlt; }

signals:
    void checkItem_checkStateChanged(int state);
    void checkItem_labelClick(QMouseEvent *e);

private slots:
    void checkBoxStateChanged(int state);
    void clickableLabelClick(QMouseEvent *e);

private:
    void insertBeforeSpacer(QWidget *widget);

    QHBoxLayout *m_hlt = nullptr;
    QCheckBox *m_cbItem = nullptr;
    QSpacerItem *m_spacer = nullptr;
    ClickableLabel *label = nullptr;
};
