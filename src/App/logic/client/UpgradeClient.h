#pragma once

#include "orm/client/BaseClient.h"

#include <QString>

#include <functional>

// Asks for newer software: the desktop installer packages and a device's web-page packages at
// the product API (the caller reads those replies), and one edition's packages from its vendor's
// download list, which this client evaluates itself. No request carries an Authorization header.
class UpgradeClient : public BaseClient
{
public:
    // code 0: newer package found (version, address, checksum); 1: none; otherwise the request's
    // network error number with the reply text as message.
    using DriverListCallback = std::function<void(int code, const QString &message, const QString &version,
                                                  const QString &downloadUrl, const QString &hashCode)>;

    // What the evaluation of a download list decided.
    struct DriverListVerdict
    {
        int code = 1;
        QString message;
        QString version;
        QString downloadUrl;
        QString hashCode;
    };

    static UpgradeClient *instance();

    // GET the newest desktop package of packageType newer than appVersion.
    HttpRequest::RawHttpInterceptor *checkUpdate(const QString &appVersion, const QString &packageType);
    // POST for the web-page packages of a USB device ("0x" and the ids in hex, no padding).
    HttpRequest::RawHttpInterceptor *checkH5Update(int vid, int pid, int model);
    // GET the vendor's download list and call back once with the newest entry for productKey
    // that is newer than currentVersion (dotless digits, e.g. "612"). An empty callback is
    // never called.
    void requestDriverList(const QString &productKey, const QString &currentVersion,
                           DriverListCallback callback);

    // The download-list address: the API scheme, the configured vendor host and its fixed path.
    static QString driverListUrl();
    // The decimal model of the current device's hardware record; "-1" without one. GUI thread,
    // which writes the current device (the list's answer comes on the sending thread).
    static QString currentModelText();
    // Picks the newest matching entry of a download-list reply. Entries without an https
    // address or without a checksum are never chosen.
    static DriverListVerdict evaluateDriverList(const QString &reply, const QString &productKey,
                                                const QString &currentVersion, const QString &model);

    // The product key whose entries must also name the device model.
    static QString modelMatchedProductKey() { return QStringLiteral("Shenvo_Tovix_Orbeth_AI_Mouse"); }

private:
    UpgradeClient();
};
