#pragma once

#include <QObject>
#include <QPoint>

// Application-wide event filter that lets the left mouse button drag any widget whose dynamic
// property "canMove" is true (the program's windows are frameless).
class AppInit : public QObject
{
    Q_OBJECT
public:
    static AppInit *instance();

public slots:
    // Installs the filter on the application object; installing twice changes nothing.
    void start();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    AppInit();

    bool m_dragging = false;
    QPoint m_offset; // the mouse's global position minus the widget's position at the press
};
