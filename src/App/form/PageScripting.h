#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// What the main window runs in a tab's page when it finishes loading: the hosts and keys of the
// outside sites (settings), the signed and encrypted device values, and the iFlytek scripts.
namespace PageScripting {

// The outside sites, from the settings under [Setting] (".example" defaults of
// config/InstallationDefaults.h).
struct Sites
{
    QString iflytekHost;      // IflytekHost: a page whose address contains it gets the iFlytek scripts
    QString partnerAiHost;    // PartnerAiHost: the signed device value
    QString quenloHost;       // QuenloHost: the serial number
    QString partnerAiSite2;   // PartnerAiSite2 ("https://" + host): the serial number
    QString partnerLoginPage; // PartnerLoginPage: the address watch reloads it once per run
    QString aiSiteDomain;     // AiSiteDomain: third argument of the "quilmo" configuration

    static Sites fromConfigurations();
};

// The partner signing key and the parameter key (secrets, no built-in value; empty when unset).
QString partnerSigningKey();
QString parameterKey();

// Whether the page is one of the program's own: the local pages, the files below the page root
// and the inner web server on loopback (as the bridge takes them as local).
bool isLocalPage(const QUrl &page);
// Whether the page is served over https by the host or a host below it.
bool onPartnerHost(const QUrl &page, const QString &host);
// Whether the page has the same scheme, host and port as the tab's own address.
bool onTabHost(const QUrl &page, const QUrl &tabAddress);

// MD5 (lower-case hex) of serial, model, milliseconds and key, one after the other.
QString signedDeviceValue(const QString &serial, int model, qint64 msecs, const QString &key);
// "device_sn=%1&model=%2&timestamp=%3".
QString deviceParamText(const QString &serial, int model, qint64 msecs);
// The parameter text under the parameter key (AES-192-ECB, Base64) and its sign, the MD5 of the
// Base64 text followed by the key; both empty when the key is not 24 bytes long.
struct DeviceInfo
{
    QString data;
    QString sign;
};
DeviceInfo encryptedDeviceInfo(const QString &param, const QString &key);

// The iFlytek sign-in click and the two logo-hiding intervals.
QString iflytekClickScript();
QStringList iflytekHidingScripts();

} // namespace PageScripting
