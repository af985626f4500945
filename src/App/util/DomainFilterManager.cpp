#include "util/DomainFilterManager.h"

#include "QsLog.h"
#include "orm/data/LocalVoLists.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QThread>
#include <QUrl>

namespace {

// The form hosts are compared in: an IP literal (also in brackets, an IPv4-mapped IPv6 address
// as IPv4) as its address's usual text, a name in lower case without a trailing dot and in its
// ASCII (punycode) form, which is what clients send; a name that has no such form as it is.
QString comparedForm(const QString &host)
{
    QString text = host;
    if (text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']')))
        text = text.mid(1, text.size() - 2);
    QHostAddress address;
    if (!text.isEmpty() && address.setAddress(text)) {
        bool mapped = false;
        const quint32 ipv4 = address.toIPv4Address(&mapped);
        return mapped ? QHostAddress(ipv4).toString() : address.toString();
    }
    QString name = host.toLower();
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    const QByteArray ace = QUrl::toAce(name);
    return ace.isEmpty() ? name : QString::fromLatin1(ace);
}

} // namespace

DomainFilterManager *DomainFilterManager::instance(QObject *parent)
{
    // A function-local static: a concurrent first call waits for the first one to finish.
    static DomainFilterManager *const filter = [parent]() {
        auto *created = new DomainFilterManager(parent);
        QCoreApplication *app = QCoreApplication::instance();
        if (!parent && app && created->thread() != app->thread())
            created->moveToThread(app->thread());
        return created;
    }();
    return filter;
}

DomainFilterManager::DomainFilterManager(QObject *parent) : QObject(parent)
{
    loadDomains();
}

void DomainFilterManager::loadDomains()
{
    QSet<QString> domains;
    const QVector<BlockedDomainVO> records = LocalVoLists::getInstance()->blockedDomains.items();
    for (const BlockedDomainVO &record : records) {
        const QString domain = comparedForm(record.domain);
        if (!domain.isEmpty())
            domains.insert(domain);
    }
    for (const QString &domain : qAsConst(domains))
        QLOG_DEBUG() << qUtf8Printable(QStringLiteral("blocked ::::: ") + domain);
    {
        QWriteLocker lock(&m_lock);
        m_blockedDomains.swap(domains);
    }
    emit domainListChanged();
}

bool DomainFilterManager::isBlocked(const QString &host) const
{
    const QString compared = comparedForm(host);
    if (compared.isEmpty())
        return false;
    QReadLocker lock(&m_lock);
    return m_blockedDomains.contains(compared);
}
