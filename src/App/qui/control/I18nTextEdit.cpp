#include "qui/control/I18nTextEdit.h"

#include "LangHelper.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QTextCursor>
#include <QTextDocument>

I18nTextEdit::I18nTextEdit(QWidget *parent) : QTextEdit(parent) {}

QMenu *I18nTextEdit::createContextMenu()
{
    auto *menu = new QMenu(this);
    const bool selected = textCursor().hasSelection();
    auto add = [&](const char *key, const QString &defaultText, bool enabled, auto slot) {
        QAction *action = menu->addAction(LangHelper::getUIString(QLatin1String(key), defaultText));
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    add("i18n_undo_main", QStringLiteral("撤销"),
        document()->isUndoRedoEnabled() && document()->isUndoAvailable(), [this] { undo(); });
    menu->addSeparator();
    add("i18n_cut", QStringLiteral("剪切"), selected, [this] { cut(); });
    add("i18n_copy", QStringLiteral("复制"), selected, [this] { copy(); });
    add("i18n_paste", QStringLiteral("粘贴"), true, [this] { paste(); });
    add("i18n_delete_main", QStringLiteral("删除"), selected, [this] { textCursor().removeSelectedText(); });
    menu->addSeparator();
    add("i18n_selectAll", QStringLiteral("全选"), true, [this] { selectAll(); });
    return menu;
}

void I18nTextEdit::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createContextMenu();
    menu->exec(event->globalPos());
    delete menu;
}
