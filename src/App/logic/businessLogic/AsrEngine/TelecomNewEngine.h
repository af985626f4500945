#pragma once

#include "logic/businessLogic/AsrEngine/TelecomEngine.h"

// The telecom AI cloud's speech service: the frame protocol of TelecomEngine, authenticated by
// the handshake headers X-APP-ID and Authorization (TeleagiAuth) on the entry's URL unchanged;
// the start frame (inverse text normalisation off) goes out on connected and audio follows it
// without waiting for the service.
class TelecomNewEngine : public TelecomEngine
{
    Q_OBJECT
public:
    TelecomNewEngine(const QString &url, const QString &appId, const QString &appKey,
                     QObject *parent = nullptr);

    QString displayName() override;
    // The Authorization value of the last connection attempt.
    QString authorization() const { return m_authorization; }

protected:
    void connectIdentifyServer() override;
    void handleMessage(const TelecomFrames::Message &m) override;
    void logErrorDetails(const QString &message, QAbstractSocket::SocketError error) override;

private:
    QString m_authorization;
};
