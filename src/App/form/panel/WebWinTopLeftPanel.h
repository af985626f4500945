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
    QLabel *titleLabel() const { return m_title; }

    // The product's logo picture (scaled into the logo), its title (hidden when empty) and the
    // title colour.
    void setLogo(const QString &imagePath, const QString &title, const QString &tabColor,
                 const QString &titleColor);
    // Shows the title text.
    void setTitle(const QString &text);
    // Colours the title ("color:<color>").
    void setTitleColor(const QString &color);

signals:
    void debugMode(int type);
    void lbLogoClicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *m_logo;
    QLabel *m_title;
};
