#pragma once

#include <QWidget>

class AvatarWidget;
class ImageSwitch;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;

// The right corner of the main window's top bar: the round window buttons (refresh, menu,
// minimise, maximise, close), the developer tool buttons, and the user block, the mall label and
// the switch, which start hidden. The owner connects the buttons to its own slots.
class WebWinTopRightPanel : public QWidget
{
    Q_OBJECT
public:
    explicit WebWinTopRightPanel(QWidget *parent = nullptr);

    AvatarWidget *avatarWidget() const { return m_avatar; }
    QToolButton *tbnReboot() const { return m_reboot; }
    QToolButton *tbnDebug() const { return m_debug; }
    QPushButton *btnSupport() const { return m_support; }
    QPushButton *btnRefresh() const { return m_refresh; }
    QToolButton *tbnMenu() const { return m_menu; }
    QPushButton *btnMin() const { return m_min; }
    QPushButton *btnMax() const { return m_max; }
    QPushButton *btnExit() const { return m_exit; }
    ImageSwitch *cbEnable() const { return m_enable; }
    QLabel *lbMall() const { return m_mall; }
    QLabel *lbAd() const { return m_ad; }

    // Icon and button sizes for a screen: icons of uiScale x 18 x scalePercent/100 pixels,
    // buttons of round(32 x uiScale) scaled by scalePercent/100.
    void setButtonIcons(double uiScale, double scalePercent);
    // Sets the tooltips again in the current UI language.
    void retranslate();

    // The developer tool button's text for an application server address.
    static QString debugToolText(const QString &appServer);

    // Glyphs of the program's icon font.
    static constexpr ushort glyphMenu = 0xE930;
    static constexpr ushort glyphMin = 0xE624;
    static constexpr ushort glyphMax = 0xE64C;
    static constexpr ushort glyphRestore = 0xE600;
    static constexpr ushort glyphClose = 0xEB83;
    static constexpr ushort glyphRefresh = 0xE8C9;
    static constexpr ushort glyphSupport = 0xEAB6;

protected:
    void mouseMoveEvent(QMouseEvent *event) override;

private slots:
    // Restarts the program through the main window's quit sequence.
    void on_tbnReboot_clicked();

private:
    QLabel *m_ad;
    AvatarWidget *m_avatar;
    QToolButton *m_reboot;
    QToolButton *m_debug;
    QPushButton *m_support;
    QPushButton *m_refresh;
    QToolButton *m_menu;
    QPushButton *m_min;
    QPushButton *m_max;
    QPushButton *m_exit;
    QLabel *m_mall;
    ImageSwitch *m_enable;
};
