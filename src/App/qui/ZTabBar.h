#pragma once

#include <QTabBar>

// The program's tab bar. Device tabs are painted by their device logic
// (IDeviceLogic::drawDeviceTab), sized by the bar's two factors.
class ZTabBar : public QTabBar
{
    Q_OBJECT
public:
    explicit ZTabBar(QWidget *parent = nullptr);

    // The screen's scale factor (device pixels per logical pixel).
    double scaleFactor() const { return m_scaleFactor; }
    void setScaleFactor(double factor);
    // The user's UI size factor.
    double uiScaleFactor() const { return m_uiScaleFactor; }
    void setUiScaleFactor(double factor);

private:
    double m_scaleFactor = 1.0;
    double m_uiScaleFactor = 1.0;
};
