#include "form/PageScripting.h"

#include "config/Configurations.h"
#include "config/InstallationDefaults.h"
#include "logic/businessLogic/cefProxy/BridgeOriginPolicy.h"
#include "util/AppHelper.h"

#include <QCryptographicHash>

namespace PageScripting {

namespace {

QString settingOr(const char *key, const QString &fallback)
{
    const QString value =
        Configurations::get()->value(QStringLiteral("/Setting/") + QLatin1String(key)).toString().trimmed();
    return value.isEmpty() ? fallback : value;
}

QString md5Hex(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toLatin1(), QCryptographicHash::Md5).toHex());
}

} // namespace

Sites Sites::fromConfigurations()
{
    Sites sites;
    sites.iflytekHost = settingOr("IflytekHost", InstallationDefaults::iflytekHost());
    sites.partnerAiHost = settingOr("PartnerAiHost", InstallationDefaults::partnerAiHost());
    sites.quenloHost = settingOr("QuenloHost", InstallationDefaults::quenloHost());
    sites.partnerAiSite2 = settingOr("PartnerAiSite2", InstallationDefaults::partnerAiSite2());
    sites.partnerLoginPage = settingOr("PartnerLoginPage", InstallationDefaults::partnerLoginPage());
    sites.aiSiteDomain = settingOr("AiSiteDomain", InstallationDefaults::aiSiteDomain());
    return sites;
}

QString partnerSigningKey()
{
    return Configurations::get()->secretValue(QStringLiteral("/Setting/PartnerSigningKey"), QString());
}

QString parameterKey()
{
    return Configurations::get()->secretValue(QStringLiteral("/Setting/DeviceParamKey"), QString());
}

bool isLocalPage(const QUrl &page)
{
    BridgeOriginPolicy policy = BridgeOriginPolicy::fromConfigurations();
    policy.trustedHosts.clear();
    return policy.allowsDocument(page);
}

bool onPartnerHost(const QUrl &page, const QString &host)
{
    const QString wanted = host.trimmed().toLower();
    if (wanted.isEmpty() || !page.isValid() || page.scheme().toLower() != QLatin1String("https") ||
        !page.userInfo().isEmpty())
        return false;
    const QString got = page.host().toLower();
    return got == wanted || got.endsWith(QLatin1Char('.') + wanted);
}

bool onTabHost(const QUrl &page, const QUrl &tabAddress)
{
    if (!page.isValid() || !tabAddress.isValid())
        return false;
    return page.scheme().compare(tabAddress.scheme(), Qt::CaseInsensitive) == 0 &&
           page.host().compare(tabAddress.host(), Qt::CaseInsensitive) == 0 &&
           page.port() == tabAddress.port();
}

QString signedDeviceValue(const QString &serial, int model, qint64 msecs, const QString &key)
{
    return md5Hex(serial + QString::number(model) + QString::number(msecs) + key);
}

QString deviceParamText(const QString &serial, int model, qint64 msecs)
{
    return QStringLiteral("device_sn=%1&model=%2&timestamp=%3")
        .arg(serial, QString::number(model), QString::number(msecs));
}

DeviceInfo encryptedDeviceInfo(const QString &param, const QString &key)
{
    DeviceInfo info;
    info.data = AppHelper::encryptTextWithKey(param, key);
    if (info.data.isEmpty())
        return {};
    info.sign = md5Hex(info.data + key);
    return info;
}

QString iflytekClickScript()
{
    return QStringLiteral("var elements = document.getElementsByClassName('layout_sign_in__aYcwQ');"
                          "if (elements.length > 0) {    elements[0].click();}");
}

QStringList iflytekHidingScripts()
{
    return {
        QStringLiteral("setInterval(function() {"
                       "  var selectors = [\"[class^='pages_logo_img_wrap']\","
                       " \"[class^='guide_header_content_left']\", \"[class^='siderbar_logoBox']\"];"
                       "  selectors.forEach(function(selector) {"
                       "    document.querySelectorAll(selector).forEach(function(element) {"
                       "      element.style.visibility = 'hidden';"
                       "    });"
                       "  });"
                       "}, 100);"),
        QStringLiteral("setInterval(function() {"
                       "  var image = document.querySelector(\"[class^='experience-page_header_wrap']>img\");"
                       "  if (image) { image.style.visibility = 'hidden'; }"
                       "}, 100);")};
}

} // namespace PageScripting
