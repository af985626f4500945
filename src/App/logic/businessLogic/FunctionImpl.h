#pragma once

#include "device/ContextContainer.h"

#include <QObject>

// The function dispatcher of one device. It enters itself into the device's context, which
// owns it from then on.
class FunctionImpl : public QObject, public ContextContainer
{
    Q_OBJECT
public:
    FunctionImpl(QObject *parent, DeviceContext *context);
    ~FunctionImpl() override;

public slots:
    // The desktop-wide gesture: wheel turned while the left button is held.
    void handleLeftButtonScrollUp();
    void handleLeftButtonScrollDown();
};
