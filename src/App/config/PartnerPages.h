#pragma once

#include <QHash>
#include <QString>
#include <QVector>

// The partner data of an installation: the partners whose AI pages learn which device opened
// them, the signing keys by device model, and the codes of the partner pages some mouse models
// open. An installation supplies them in "config/partner_pages.ini" below the data folder (beside
// "config/engine_defaults.ini"); the program has none of its own, so everything is empty until
// the file sets it.
//
// Layout: groups "Partner1" to "Partner14" (the fixed partner order) with "Code", "Key",
// "Token" and "Source"; group "ModelKeys" with "Model<n>" (a model's own signing key); group
// "PageActions" with "CloudDesktopUrl", "SerialQueryCustomer" and "SerialQueryProduct".
class PartnerPages
{
public:
    static constexpr int PartnerCount = 14;

    struct Partner
    {
        QString code;   // the partner's name, compared ignoring case
        QString key;    // cipher key (rows 1 and 4) or signing key (rows 8 to 14)
        QString token;  // access token (rows 1 and 4)
        QString source; // source name (row 5) or source code (row 6)
    };

    // Reads the installation file (an absent file leaves every value empty).
    PartnerPages();
    explicit PartnerPages(const QString &filePath);

    static QString filePath();

    // The partner of row 1 to 14; an empty record for any other row.
    Partner partner(int row) const;
    // The first row whose code equals the text ignoring case; 0 when none does. A row without a
    // code matches nothing.
    int findPartner(const QString &code) const;
    // The signing key of the device model: its own "Model<n>" entry, else the key of the partner
    // row the model shares (rows 8 to 11), else empty.
    QString modelKey(int model) const;

    // The URL of the cloud-desktop client's scheme that its AI key starts.
    QString cloudDesktopUrl() const { return m_cloudDesktopUrl; }
    // The partner's customer and product codes of the serial query of model 15.
    QString serialQueryCustomer() const { return m_customer; }
    QString serialQueryProduct() const { return m_product; }

private:
    QVector<Partner> m_partners;
    QHash<int, QString> m_modelKeys;
    QString m_cloudDesktopUrl;
    QString m_customer;
    QString m_product;
};
