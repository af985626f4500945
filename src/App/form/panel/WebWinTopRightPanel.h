#pragma once

#include <QWidget>

class AvatarWidget;
class QToolButton;

// The right corner of the main window's top bar: the user block, the main menu button and the
// window buttons.
class WebWinTopRightPanel : public QWidget
{
    Q_OBJECT
public:
    explicit WebWinTopRightPanel(QWidget *parent = nullptr);

    QToolButton *menuButton() const { return m_menuButton; }
    AvatarWidget *avatarWidget() const { return m_avatarWidget; }

private:
    AvatarWidget *m_avatarWidget;
    QToolButton *m_menuButton;
};
