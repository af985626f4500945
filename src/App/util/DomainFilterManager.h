#pragma once

#include <QObject>
#include <QReadWriteLock>
#include <QSet>
#include <QString>

// The host names the local forward proxy refuses, taken from the blocked-domain list.
// A reload builds the new set apart and swaps it in whole, so readers on any thread see the
// old or the new set, never a half-built one.
class DomainFilterManager : public QObject
{
    Q_OBJECT
public:
    // The process-wide filter, created and loaded on the first call and never destroyed. It
    // belongs to the application thread whichever thread asks first.
    static DomainFilterManager *instance(QObject *parent = nullptr);

    // Rebuilds the set from the stored blocked-domain records.
    void loadDomains();
    // Whether the host is exactly one of the listed ones: IP literals compared as addresses
    // ("[0:0:0:0:0:0:0:1]" is "::1"), names without letter case and trailing dot, a Unicode
    // name as its ASCII form ("bücher.example" is "xn--bcher-kva.example").
    bool isBlocked(const QString &host) const;

signals:
    void domainListChanged();

private:
    explicit DomainFilterManager(QObject *parent);

    mutable QReadWriteLock m_lock;
    QSet<QString> m_blockedDomains;
};
