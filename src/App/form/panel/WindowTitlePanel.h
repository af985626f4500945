#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPushButton;

// The title bar of the separate web windows: icon, title text and the refresh, minimise,
// maximise and close buttons. The owning window connects the buttons.
class WindowTitlePanel : public QWidget
{
    Q_OBJECT
public:
    explicit WindowTitlePanel(QWidget *parent = nullptr);

    QPushButton *btnRefresh() const { return m_refresh; }
    QPushButton *btnMin() const { return m_min; }
    QPushButton *btnMax() const { return m_max; }
    QPushButton *btnExit() const { return m_exit; }
    QLabel *lblIcon() const { return m_icon; }
    QLabel *lblTitle() const { return m_title; }

    void setTitle(const QString &text);
    // false hides the icon; true sets the logo into it again without showing it.
    void setIconVisible(bool visible);
    // Inserts the widget into the panel's row at the index (stretch 0).
    void insertWidget(int index, QWidget *widget);

private:
    void initButtons();

    QHBoxLayout *m_layout;
    QLabel *m_icon;
    QLabel *m_title;
    QPushButton *m_refresh;
    QPushButton *m_min;
    QPushButton *m_max;
    QPushButton *m_exit;
};
