#pragma once

#include <QTextEdit>

class QMenu;

// A rich-text edit whose context menu uses the application's own UI texts.
class I18nTextEdit : public QTextEdit
{
    Q_OBJECT
public:
    explicit I18nTextEdit(QWidget *parent = nullptr);

    // The context menu for the edit's present state; the caller owns it.
    QMenu *createContextMenu();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
};
