#include "device/mouse/common/PartnerLinks.h"

#include "QsLog.h"
#include "util/AppHelper.h"

#include <QCryptographicHash>

namespace PartnerLinks {

namespace {

const QString kMakerPrefix = QStringLiteral("Vexo");

QString identityQuery(const Identity &identity)
{
    return QStringLiteral("channel_id=01&device_id=%1&model=%2&pcid=%3&timestamp=%4")
        .arg(identity.deviceId, QString::number(identity.model), identity.pcId,
             QString::number(identity.timestamp));
}

int hexDigit(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

QString base64(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

// Scheme A: the query with the token, XORed with the cipher key, signed with it.
QString encryptedTokenQuery(const QString &address, const PartnerPages::Partner &partner,
                            const Identity &identity)
{
    const QString head = identityQuery(identity);
    const QString query = head + QStringLiteral("&token=") + partner.token + QStringLiteral("&action=click");
    const QString data = base64(xorBytes(query.toUtf8(), partner.key.toUtf8()));
    const QString result = appendSigned(address, data, partner.key);
    QLOG_DEBUG() << "Url: param" << head + QStringLiteral("&token=&action=click");
    QLOG_DEBUG() << result;
    return result;
}

// Scheme D: the query with the token, AES-192 encrypted under the key, signed with it.
QString aesTokenQuery(const QString &address, const PartnerPages::Partner &partner, const Identity &identity)
{
    const QString query = identityQuery(identity) + QStringLiteral("&token=") + partner.token;
    const QString data = AppHelper::encryptTextWithKey(query, partner.key);
    if (data.isEmpty()) {
        QLOG_ERROR() << "Partner page: the AES key must be 24 bytes long; address left unchanged";
        return address;
    }
    QLOG_TRACE() << data;
    return QStringLiteral("%1&data=%2&cc=%3").arg(address, data, signature(data, partner.key));
}

// Scheme H: the plain query in Base64, signed with the row's key; row 8 first adds the version.
QString signedPlainQuery(QString address, int row, const PartnerPages::Partner &partner,
                         const Identity &identity)
{
    if (row == 8)
        address += QStringLiteral("?type=mouse&v=%1").arg(identity.version);
    const QString query = identityQuery(identity) + QStringLiteral("&action=click");
    const QString result = appendSigned(address, base64(query.toUtf8()), partner.key);
    QLOG_DEBUG() << "Url: param" << query;
    QLOG_DEBUG() << "加密后 - Url: " << result;
    return result;
}

} // namespace

QString separator(const QString &address)
{
    return address.contains(QLatin1Char('?')) ? QStringLiteral("&") : QStringLiteral("?");
}

QString signature(const QString &data, const QString &key)
{
    return QString::fromLatin1(
        QCryptographicHash::hash((data + key).toLatin1(), QCryptographicHash::Md5).toHex());
}

QString appendSigned(const QString &address, const QString &data, const QString &key)
{
    // Base64's "+", "/" and "=" reach the partner as they are: its pages read the text so.
    return address + separator(address) + QStringLiteral("data=") + data + QStringLiteral("&cc=") +
           signature(data, key);
}

QByteArray xorBytes(const QByteArray &bytes, const QByteArray &key)
{
    if (key.isEmpty())
        return bytes;
    QByteArray out = bytes;
    for (int i = 0; i < out.size(); ++i)
        out[i] = static_cast<char>(out.at(i) ^ key.at(i % key.size()));
    return out;
}

QString serialChecksum(const QString &serial, QString *stripped)
{
    QString s = serial;
    s.remove(kMakerPrefix, Qt::CaseInsensitive);
    int sum = 0;
    for (int i = 0; i < s.size(); i += 2) {
        const QString group = s.mid(i, 2);
        int value = 0;
        for (const QChar c : group) {
            const int digit = hexDigit(c);
            if (digit < 0) {
                value = 0;
                break;
            }
            value = value * 16 + digit;
        }
        sum = (sum + value) & 0xFFF;
    }
    if (stripped)
        *stripped = s;
    return QString::number(sum, 16);
}

QString pageUrl(const QString &address, int row, const PartnerPages::Partner &partner,
                const Identity &identity)
{
    switch (row) {
    case 1:
        return encryptedTokenQuery(address, partner, identity);
    case 2:
        return address;
    case 3:
        return address + separator(address) + QStringLiteral("deviceId=") + identity.deviceId +
               QStringLiteral("&modelId=") + QString::number(identity.model);
    case 4:
        return aesTokenQuery(address, partner, identity);
    case 5:
        return QStringLiteral("%1?%2").arg(
            address, QStringLiteral("thirdSource=") + partner.source + QStringLiteral("&thirdUserId=") +
                         identity.deviceId + QStringLiteral("&thirdUserName=&thirdPhone=&isRequest=F"));
    case 6: {
        QString s;
        const QString checksum = serialChecksum(identity.deviceId, &s);
        return address + QStringLiteral("?source=") + partner.source + s + checksum;
    }
    case 7: {
        QString result = address;
        return result.replace(QStringLiteral("{sn}"), identity.deviceId, Qt::CaseSensitive);
    }
    default:
        if (row >= 8 && row <= PartnerPages::PartnerCount)
            return signedPlainQuery(address, row, partner, identity);
        return address;
    }
}

QString keyUrl(const QString &address, bool longPress, const QString &key, const Identity &identity)
{
    const QString query = identityQuery(identity) + QStringLiteral("&action=") +
                          (longPress ? QStringLiteral("longPress") : QStringLiteral("click"));
    const QString result = appendSigned(address, base64(query.toUtf8()), key);
    QLOG_DEBUG() << "Url: param" << query;
    QLOG_DEBUG() << result;
    return result;
}

} // namespace PartnerLinks
