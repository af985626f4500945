#pragma once

#include "ContractExport.h"

#include <QObject>

// Screen capture, implemented by the Snapvo plug-in.
class CONTRACT_EXPORT ScreenShotInterface : public QObject
{
    Q_OBJECT
public:
    ScreenShotInterface();
    ~ScreenShotInterface() override;

    // Runs the capture; the end is reported by finish.
    virtual void runCapture() = 0;

signals:
    // Exit code 8: an image was captured.
    void finish(int exitCode);
};

#define ScreenShotInterface_iid "com.vexo.kelvarin.plugins.screenshot"
Q_DECLARE_INTERFACE(ScreenShotInterface, ScreenShotInterface_iid)
