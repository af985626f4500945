#pragma once

#include <QWidget>

class QToolButton;

// The right corner of the main window's top bar: the main menu button and the window buttons.
class WebWinTopRightPanel : public QWidget
{
    Q_OBJECT
public:
    explicit WebWinTopRightPanel(QWidget *parent = nullptr);

    QToolButton *menuButton() const { return m_menuButton; }

private:
    QToolButton *m_menuButton;
};
