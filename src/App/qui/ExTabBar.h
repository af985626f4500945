#pragma once

#include <QWidget>

class IMainWindow;
class QBoxLayout;
class QHBoxLayout;
class QPushButton;
class QTabBar;
class QVBoxLayout;

// The top bar of the frameless main window: left corner widget, the tab bar followed by the
// add-model button, right corner widget; a further widget may sit above the tab row. It passes
// the tab bar's current-tab changes and clicks on, toggles the main window's size on a double
// click and forwards mouse moves to it, so the window can be dragged by its top bar.
class ExTabBar : public QWidget
{
    Q_OBJECT
public:
    explicit ExTabBar(QWidget *parent = nullptr);

    // The right widget for a right-hand corner (top or bottom right), else the left one.
    QWidget *cornerWidget(Qt::Corner corner = Qt::TopRightCorner) const;
    void setCornerWidget(QWidget *widget, Qt::Corner corner = Qt::TopRightCorner);
    QWidget *topWidget() const { return m_topWidget; }
    void setTopWidget(QWidget *widget);
    QTabBar *tabBar() const { return m_tabBar; }
    void setTabBar(QTabBar *tabBar);

    QPushButton *addModelButton() const { return m_addModelButton; }
    void setAddModelButtonVisible(bool visible);
    // Applies the add button's tooltip in the current UI language.
    void retranslateAddModelButton();

    QSize sizeHint() const override;

signals:
    void currentChanged(int index);
    void exTabBarClicked(int index);

public slots:
    void handleUpdate();
    // Opens the maker's web site (the setting /Setting/MakerWebSite) in the default browser.
    void onWebButtonClicked();
    void tabBarCurrentChanged(int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    // The main window this bar is in, or null.
    IMainWindow *mainWindow() const;
    void adopt(QWidget *widget);

    QWidget *m_leftCornerWidget = nullptr;
    QWidget *m_rightCornerWidget = nullptr;
    QWidget *m_topWidget = nullptr;
    QTabBar *m_tabBar = nullptr;
    QPushButton *m_addModelButton;
    QHBoxLayout *m_mainLayout;
    QVBoxLayout *m_tabColumnLayout;
    QHBoxLayout *m_tabRowLayout;
};
