#pragma once

#include <QWidget>

class QLabel;

// The left corner of the main window's top bar, with the logo. A click on the logo asks for the
// current tab's home page; the developer switch reports through debugMode.
class WebWinTopLeftPanel : public QWidget
{
    Q_OBJECT
public:
    explicit WebWinTopLeftPanel(QWidget *parent = nullptr);

    QLabel *logo() const { return m_logo; }

signals:
    void debugMode(int type);
    void lbLogoClicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *m_logo;
};
