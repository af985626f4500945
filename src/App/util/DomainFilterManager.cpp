#include "util/DomainFilterManager.h"

#include "QsLog.h"
#include "orm/data/LocalVoLists.h"

#include <QCoreApplication>
#include <QThread>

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
        if (!record.domain.isEmpty())
            domains.insert(record.domain.toLower());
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
    const QString lower = host.toLower();
    QReadLocker lock(&m_lock);
    return m_blockedDomains.contains(lower);
}
