#pragma once

#include <QPointer>
#include <QWidget>

class ClickableLabel;
class QHBoxLayout;
class QLabel;
class QPixmap;
class QVBoxLayout;

// The user block of the main window's title area: a round user picture with two text lines.
// The picture opens the user-centre page, the first line the login page, both in one web window
// made on first use (through WebWindowMaker) and kept.
class AvatarWidget : public QWidget
{
    Q_OBJECT
public:
    explicit AvatarWidget(QWidget *parent = nullptr);

    // Shows the picture cut round to the label and connects the clicks.
    void setAvatar(const QPixmap &picture);
    void setTexts(const QString &text1, const QString &text2);

    // A path containing "http" unchanged; "./..." below the pages of the data folder
    // ("file://" + folder + "/assets/html/" + path); anything else empty.
    static QString resolvePageUrl(const QString &path);
    // Half the width and 55 % of the height of the available area of the screen under the
    // cursor, centred on it; then shown and raised.
    static void showWindowCentered(QWidget *window);

    // The login page: "/Setting/UserLoginPage", an https address; empty when unset or refused.
    static QString loginPageUrl();

    ClickableLabel *lbAvatar() const { return m_avatar; }
    ClickableLabel *lbText1() const { return m_text1; }
    QLabel *lbText2() const { return m_text2; }
    QWidget *webWindow() const { return m_webWindow; }

public slots:
    void openUserCenter();
    void userLogin();

private:
    QHBoxLayout *m_horizontalLayout;
    QVBoxLayout *m_verticalLayout;
    ClickableLabel *m_avatar;
    ClickableLabel *m_text1;
    QLabel *m_text2;
    // Made by the first click; the widget never deletes it.
    QPointer<QWidget> m_webWindow;
};
