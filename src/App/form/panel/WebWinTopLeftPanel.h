#pragma once

#include <QElapsedTimer>
#include <QPixmap>
#include <QSize>
#include <QWidget>

class ClickableLabel;
class QLabel;
class QMouseEvent;

// The left corner of the main window's top bar: the product logo, an optional product title and
// a hidden way into developer mode (a click sequence on the logo).
class WebWinTopLeftPanel : public QWidget
{
    Q_OBJECT
public:
    explicit WebWinTopLeftPanel(QWidget *parent = nullptr);

    ClickableLabel *logo() const { return lbLogo; }
    QLabel *titleLabel() const { return label; }

    // The product logo, title and colours. Devices whose logo is wide get it at the label's
    // height with its proportions kept (never enlarged); tabColor colours the selected tab.
    void setLogo(const QString &imagePath, const QString &title, const QString &tabColor,
                 const QString &titleColor);
    // The scale of the screen the window stands on; the logo of a product is fixed at its base
    // size (42 x 42, or the wide form setLogo made at height 42) times it.
    void setLogoScale(double factor);
    // Fixes the logo at its base size times the scale.
    void fitLogo();
    QSize logoBaseSize() const { return m_logoBase; }
    // Shows the title text.
    void setTitle(const QString &text);
    // Colours the title ("color:<color>").
    void setTitleColor(const QString &color);

    // Whether the logo of the current device takes the wide form.
    static bool wideLogoForCurrentDevice();

signals:
    void debugMode(int type);
    void lbLogoClicked();

private slots:
    void onLogoClicked(QMouseEvent *event);

protected:
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    ClickableLabel *lbLogo;
    QLabel *label;
    QSize m_logoBase{42, 42};
    double m_logoScale = 1.0;
    QPixmap m_widePicture;
};
