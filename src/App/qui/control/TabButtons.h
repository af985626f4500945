#pragma once

#include <QWidget>

class ClickableLabel;
class QHBoxLayout;

// A strip of icon-font buttons for a browser-like tab: back, next, home, refresh and close
// (hidden), each reported by its own signal.
class TabButtons : public QWidget
{
    Q_OBJECT
public:
    explicit TabButtons(QWidget *parent = nullptr);

    // Gives each label the font "iconfont" at the point size and its glyph as text.
    void setIconFontSize(int pointSize);

    ClickableLabel *lbIconBack() const { return m_back; }
    ClickableLabel *lbIconNext() const { return m_next; }
    ClickableLabel *lbIconHome() const { return m_home; }
    ClickableLabel *lbIconFresh() const { return m_fresh; }
    ClickableLabel *lbIconClose() const { return m_close; }

signals:
    void tabClose();
    void tabNext();
    void tabBack();
    void tabHome();
    void tabFresh();

private:
    QHBoxLayout *m_layout;
    ClickableLabel *m_back;
    ClickableLabel *m_next;
    ClickableLabel *m_home;
    ClickableLabel *m_fresh;
    ClickableLabel *m_close;
};
