#pragma once

#include "ContractExport.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

// Microsoft speech recognition, implemented by the Orvane plug-in.
class CONTRACT_EXPORT MicrosoftAsrHelperInteface : public QObject
{
    Q_OBJECT
public:
    MicrosoftAsrHelperInteface();
    ~MicrosoftAsrHelperInteface() override;

    // Connects to the service and starts recognising.
    virtual void startRecognition() = 0;
    virtual void stopRecognition() = 0;
    // One chunk of audio as the recogniser receives it.
    virtual void writeAudio(const QByteArray &audio) = 0;
    virtual void configure(const QString &key, const QString &region, const QString &language) = 0;

    // Optional sink for the plug-in's own diagnostic lines.
    std::function<void(const QString &)> callback;

signals:
    void textMessageReceived(const QString &msg);
    // The recognition that startRecognition began is over: the turn its stop closed ended, or its
    // connection closed or failed. No text of it follows.
    void recognitionEnded();
};

#define MicrosoftAsrHelperInteface_iid "com.vexo.kelvarin.plugins.microsoftasrhelper"
Q_DECLARE_INTERFACE(MicrosoftAsrHelperInteface, MicrosoftAsrHelperInteface_iid)
