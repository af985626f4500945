#include "config/PartnerPages.h"

#include "QsLog.h"
#include "util/AppHelper.h"

#include <QFileInfo>
#include <QSettings>
#include <QStringList>

namespace PartnerPagesFile {

// The partner row whose signing key a device model shares.
int sharedKeyRow(int model)
{
    switch (model) {
    case 21:
    case 24:
    case 44:
    case 74:
    case 75:
    case 285:
        return 9;
    case 32:
    case 49:
    case 52:
    case 55:
    case 56:
        return 10;
    case 39:
        return 11;
    case 43:
    case 50:
    case 57:
        return 8;
    default:
        return 0;
    }
}

} // namespace PartnerPagesFile

PartnerPages::PartnerPages() : PartnerPages(filePath()) {}

PartnerPages::PartnerPages(const QString &path) : m_partners(PartnerCount)
{
    if (!QFileInfo::exists(path))
        return;
    QSettings settings(path, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError) {
        QLOG_WARN() << "The partner page file cannot be read:" << path;
        return;
    }
    auto text = [&settings](const QString &key) { return settings.value(key).toString().trimmed(); };
    for (int row = 1; row <= PartnerCount; ++row) {
        settings.beginGroup(QStringLiteral("Partner%1").arg(row));
        Partner &partner = m_partners[row - 1];
        partner.code = text(QStringLiteral("Code"));
        partner.key = text(QStringLiteral("Key"));
        partner.token = text(QStringLiteral("Token"));
        partner.source = text(QStringLiteral("Source"));
        settings.endGroup();
    }
    settings.beginGroup(QStringLiteral("ModelKeys"));
    const QStringList names = settings.childKeys();
    for (const QString &name : names) {
        bool ok = false;
        const int model = name.startsWith(QLatin1String("Model")) ? name.mid(5).toInt(&ok) : 0;
        if (ok)
            m_modelKeys.insert(model, text(name));
        else
            QLOG_WARN() << "partner_pages.ini: ignored model key entry" << name;
    }
    settings.endGroup();
    settings.beginGroup(QStringLiteral("PageActions"));
    m_cloudDesktopUrl = text(QStringLiteral("CloudDesktopUrl"));
    m_customer = text(QStringLiteral("SerialQueryCustomer"));
    m_product = text(QStringLiteral("SerialQueryProduct"));
    settings.endGroup();
}

QString PartnerPages::filePath()
{
    return AppHelper::GetAppDataPath() + QStringLiteral("/config/partner_pages.ini");
}

PartnerPages::Partner PartnerPages::partner(int row) const
{
    return row >= 1 && row <= PartnerCount ? m_partners.at(row - 1) : Partner();
}

int PartnerPages::findPartner(const QString &code) const
{
    for (int row = 1; row <= PartnerCount; ++row) {
        const QString &own = m_partners.at(row - 1).code;
        if (!own.isEmpty() && own.compare(code, Qt::CaseInsensitive) == 0)
            return row;
    }
    return 0;
}

QString PartnerPages::modelKey(int model) const
{
    const auto own = m_modelKeys.constFind(model);
    if (own != m_modelKeys.constEnd())
        return own.value();
    const int row = PartnerPagesFile::sharedKeyRow(model);
    return row ? partner(row).key : QString();
}
