#pragma once

#include "device/ContextContainer.h"

#include <QWidget>

// The presentation overlay over the screen: electronic cursor, magnifier or spotlight, with a
// level for the running one. This form keeps which function runs and its level; the drawing
// is added on top of it.
class FullScreenWidget : public QWidget, public ContextContainer
{
    Q_OBJECT
public:
    enum Function
    {
        None = -2,
        Spotlight = 0,
        Magnifier = 1,
        DigitalLight = 2
    };

    explicit FullScreenWidget(QWidget *parent = nullptr);

    void startFunction(int function);
    void stopFunction();
    // The running function, None (-2) when none runs.
    int currentFunction() const { return m_function; }
    void levelUp();
    void levelDown();
    int level() const { return m_level; }

private:
    int m_function = None;
    int m_level = 0;
};
