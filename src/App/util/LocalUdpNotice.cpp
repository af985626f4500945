#include "util/LocalUdpNotice.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextCodec>
#include <QUdpSocket>

QByteArray LocalUdpNotice::json(int type, const QString &text)
{
    QJsonObject object;
    object.insert(QStringLiteral("type"), type);
    object.insert(QStringLiteral("text"), text);
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

QByteArray LocalUdpNotice::datagram(int type, const QString &text)
{
    QTextCodec *gbk = QTextCodec::codecForName("GBK");
    return gbk ? gbk->fromUnicode(QString::fromUtf8(json(type, text))) : QByteArray();
}

bool LocalUdpNotice::send(int type, const QString &text, QUdpSocket *socket, QString *error)
{
    const QByteArray bytes = datagram(type, text);
    if (bytes.isEmpty()) {
        if (error)
            *error = QStringLiteral("no GBK codec");
        return false;
    }
    QUdpSocket own;
    QUdpSocket *sender = socket ? socket : &own;
    if (sender->writeDatagram(bytes, QHostAddress(QHostAddress::LocalHost), Port) < 0) {
        if (error)
            *error = sender->errorString();
        return false;
    }
    return true;
}
