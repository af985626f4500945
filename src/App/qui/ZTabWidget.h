#pragma once

#include <QPointer>
#include <QTabWidget>

class ZTabBar;

// The page container of the main window. It creates and owns a ZTabBar that is not its own tab
// bar: the main window moves that bar into its top bar and keeps it in step with the pages.
class ZTabWidget : public QTabWidget
{
    Q_OBJECT
public:
    explicit ZTabWidget(QWidget *parent = nullptr);

    ZTabBar *zTabBar() const { return m_zTabBar; }

signals:
    // The number of tabs changed.
    void countChanged(int count);

protected:
    void tabInserted(int index) override;
    void tabRemoved(int index) override;

private:
    // Moved into the main window's top bar, so it may go before the tab widget does.
    QPointer<ZTabBar> m_zTabBar;
};
