#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;

// A ready title bar for web windows: logo, title, a menu button and a refresh button.
class WebWinTitlePanel : public QWidget
{
    Q_OBJECT
public:
    explicit WebWinTitlePanel(QWidget *parent = nullptr);

    QToolButton *btnMenu() const { return m_menu; }
    QPushButton *btnRefresh() const { return m_refresh; }
    QLabel *lblIcon() const { return m_icon; }
    QLabel *lblTitle() const { return m_title; }

    // false hides the logo; true sets it again.
    void setIconVisible(bool visible);
    // The two glyphs at 18 pixels and the buttons at 32 x 32.
    void applyIcons();
    void insertWidget(int index, QWidget *widget);
    // Buttons of round(32 x factor), glyphs of 18 x factor (truncated).
    void scale(double factor);
    void setTitle(const QString &text);

private:
    QHBoxLayout *m_layout;
    QLabel *m_icon;
    QLabel *m_title;
    QToolButton *m_menu;
    QPushButton *m_refresh;
};
