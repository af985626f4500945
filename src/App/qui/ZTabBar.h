#pragma once

#include "qui/control/TabButtons.h"

#include <QPointer>
#include <QTabBar>
#include <QVector>

class DeviceContext;

// The program's tab bar. Beside each tab it keeps the tab's device context and its kind (1: the
// device tab; other values belong to the main window), kept in step with the tabs by the main
// window. Device tabs are painted by their device logic (IDeviceLogic::drawDeviceTab), sized by
// the bar's two factors. Presses and moves go on to the main window, so the frameless window can
// be dragged by its tab bar; files dropped on a tab are reported.
class ZTabBar : public QTabBar
{
    Q_OBJECT
public:
    explicit ZTabBar(QWidget *parent = nullptr);

    // Per-tab lists. Inserting at or past the end first fills the list up to the index (null
    // contexts, type 0); a negative index does nothing.
    void insertTabContext(int index, DeviceContext *context);
    void insertTabBarType(int index, int tabBarType);
    void removeTabContext(int index);
    // Removes the tab's entry from both lists.
    void removeTabEntries(int index);
    QVector<DeviceContext *> &tabContexts() { return m_contexts; }
    const QVector<int> &tabBarTypes() const { return m_types; }
    // The type of the tab; 0 for a tab without an entry.
    int tabBarType(int index) const;

    // -1 when startIndex is negative or past the type entries; startIndex when that tab has the
    // type; else the lowest index with the type, or -1.
    int findTabByType(int startIndex, int tabBarType) const;

    // The screen's scale factor (device pixels per logical pixel).
    double scaleFactor() const { return m_scaleFactor; }
    void setScaleFactor(double factor);
    // The user's UI size factor.
    double uiScaleFactor() const { return m_uiScaleFactor; }
    void setUiScaleFactor(double factor);
    double tabSizeFactor() const { return m_tabSizeFactor; }
    void setTabSizeFactor(double factor);

    // Tabs are sized by kind and by the factors: the device tab 150 wide plus its text, others 80 × the
    // UI factor plus the text (and the buttons while they carry them), 60 × the UI factor high, all
    // divided by the screen factor and multiplied by the tab size factor.
    QSize tabSizeHint(int index) const override;

    // The tab carrying the navigation buttons, -1 for none.
    int curMovedTab() const { return m_curMovedTab; }
    // The navigation button strip, made (as the bar's child) the first time a tab needs it.
    TabButtons *tabButtons() const { return m_tabButtons; }

public slots:
    // Places the navigation buttons on the tab when the current device's product asks for them.
    void addTabButtons(int index);
    void hideTabButtons();

signals:
    // A local file dropped on the bar, and the tab under the drop point (-1 for none).
    void openFileRequest(QString path, int index);
    // The navigation button strip was made; its owner connects its signals.
    void tabButtonsCreated(TabButtons *buttons);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // The main window the bar belongs to, or null.
    QWidget *mainWindow() const;

    QVector<DeviceContext *> m_contexts;
    QVector<int> m_types;
    double m_uiScaleFactor = 1.0;
    double m_scaleFactor = 1.0;
    double m_tabSizeFactor = 1.0;
    int m_curMovedTab = -1;
    QPointer<TabButtons> m_tabButtons;
};
