#pragma once

#include <QString>

// Host names an installation supplies as the built-in defaults of its settings.
// Placeholders of the reserved ".example" domain until an installation sets them.
namespace InstallationDefaults {

inline QString appServer()
{
    return QStringLiteral("api.kelvarin.example");
}

inline QString serverList()
{
    return QStringLiteral("api.kelvarin.example;api2.kelvarin.example;api3.kelvarin.example");
}

inline QString downloadIgnore()
{
    return QStringLiteral("viewer.docs.example");
}

// Host of the built-in proxy (port 9199) used when the proxy list cannot be fetched (setting
// "/Setting/DefaultProxyHost").
inline QString defaultProxyHost()
{
    return QStringLiteral("proxy.kelvarin.example");
}

// Host of the web site that serves the user agreement and the privacy policy (setting
// "/Setting/AgreementHost").
inline QString agreementHost()
{
    return QStringLiteral("www.kelvarin.example");
}

// Base address of the text-to-speech service of spoken prompts (setting "/Setting/TtsServer").
inline QString ttsServer()
{
    return QStringLiteral("https://tts.kelvarin.example");
}

// Host of the edition vendor's download-list service.
inline QString driverListServer()
{
    return QStringLiteral("drivers.vendor.example");
}

// The key under which the program encrypts the texts it keeps (24 characters of the Base64
// alphabet, used as they stand as an AES-192 key). An installation supplies its own value and
// keeps it for as long as files written under it are to be read.
inline QString textKey()
{
    return QStringLiteral("S2VsdmFyaW5UZXh0S2V5MDE=");
}

// The account service's client credentials, the Base64 text sent after "Basic " to its token
// service (setting "/Setting/ApiClientCredentials"). A placeholder until an installation sets it.
inline QString apiClientCredentials()
{
    return QStringLiteral("a2VsdmFyaW46ZXhhbXBsZQ==");
}

// The device token given to a device whose own login failed (setting "/Setting/DefaultDeviceToken";
// the deployment supplies its 108-character value). A placeholder until an installation sets it.
inline QString defaultDeviceToken()
{
    return QStringLiteral("placeholder-device-token");
}

// Host of the account and recording-share requests (setting "/Setting/AccountServer").
inline QString accountServer()
{
    return QStringLiteral("account.kelvarin.example");
}

// Host of the application upgrade check (setting "/Setting/UpgradeCheckServer").
inline QString upgradeCheckServer()
{
    return QStringLiteral("upgrade.kelvarin.example");
}

// Host of the partner's image upload (setting "/Setting/ImageUploadServer").
inline QString imageUploadServer()
{
    return QStringLiteral("images.partner.example");
}

// Host of the transfer server (setting "/Setting/TransferServer").
inline QString transferServer()
{
    return QStringLiteral("transfer.kelvarin.example");
}

// Host of the Quenlo notes service whose tab "operation/openQuenlo" switches to (setting
// "/Setting/QuenloHost").
inline QString quenloHost()
{
    return QStringLiteral("notes.quenlo.example");
}

// Hosts whose pages may call bridge methods over https (setting "/Setting/BridgeTrustedHosts",
// separated by ";").
inline QString bridgeTrustedHosts()
{
    return QStringLiteral("www.kelvarin.example;web.kelvarin.example");
}

// The contact e-mail address the product pages show for a product without its own (setting
// "/Setting/DefaultContactEmail").
inline QString contactEmail()
{
    return QStringLiteral("support@kelvarin.example");
}

// The maker's web domains (setting "/Setting/MakerWebDomains", separated by ";"): token pages on
// these hosts or below them get the device token again and are reloaded after a device login.
inline QString makerWebDomains()
{
    return QStringLiteral("kelvarin.example;kelvarin-web.example");
}

// The name by which the system lists a product's own microphone (setting "/Setting/ProductMicName").
inline QString productMicName()
{
    return QStringLiteral("Kelvarin Mic");
}

// The audio input offered for a device that sends its own audio (setting "/Setting/ProModelMicName").
inline QString proModelMicName()
{
    return QStringLiteral("Kelvarin Pro Mic");
}

// The developers' documentation of the device configuration, linked from the device configuration
// document (setting "/Setting/DeviceConfigDocUrl").
inline QString deviceConfigDocUrl()
{
    return QStringLiteral("https://docs.kelvarin.example/dev/device-config");
}

// The developers' documentation of the language configuration, named in the language dump (setting
// "/Setting/LanguageConfigDocUrl").
inline QString languageConfigDocUrl()
{
    return QStringLiteral("https://docs.kelvarin.example/dev/language-config");
}

// The voice-test page of the hosted user manual, opened from the voice test window (setting
// "/Setting/VoiceTestDocUrl").
inline QString voiceTestDocUrl()
{
    return QStringLiteral("https://docs.kelvarin.example/manual/voice-test");
}

// The paste-test page of the hosted user manual, opened from the paste tester (setting
// "/Setting/PasteTestDocUrl").
inline QString pasteTestDocUrl()
{
    return QStringLiteral("https://docs.kelvarin.example/manual/paste-test");
}

// The developer tester window's documentation links: the tester tool's manual for customer
// service (setting "/Setting/DeveloperGuideUrl") and the questions-and-answers page of the
// manual (setting "/Setting/FaqDocUrl").
inline QString developerGuideUrl()
{
    return QStringLiteral("https://docs.kelvarin.example/manual/tester-guide");
}

inline QString faqDocUrl()
{
    return QStringLiteral("https://docs.kelvarin.example/manual/faq");
}

// The development API host the tester window's switch writes to "/Setting/AppServer" and by
// which its title tells the development environment (setting "/Setting/DevApiHost").
inline QString devApiHost()
{
    return QStringLiteral("dev-api.kelvarin.example");
}

} // namespace InstallationDefaults

// ---- Web search defaults of the device settings ----
namespace InstallationDefaults {

// The host of the web search that device keys open by default.
inline QString searchHost()
{
    return QStringLiteral("www.baidu.com");
}

// The results address of that search; the search text is appended to it.
inline QString searchAddress()
{
    return QStringLiteral("https://") + searchHost() + QStringLiteral("/s?wd=");
}

// The hosts of the other web searches the settings pages offer (settings "/Setting/SearchHostGoogle",
// "/Setting/SearchHostYahoo", "/Setting/SearchHostBing", "/Setting/SearchHostYandex"; Baidu's is
// "/Setting/SearchHostBaidu" over searchHost()).
inline QString googleSearchHost()
{
    return QStringLiteral("www.google.com");
}

inline QString yahooSearchHost()
{
    return QStringLiteral("search.yahoo.com");
}

inline QString bingSearchHost()
{
    return QStringLiteral("www.bing.com");
}

inline QString yandexSearchHost()
{
    return QStringLiteral("yandex.com");
}

// The https origins of the partner's AI pages: sign-on, document system and contract review
// (settings "/Setting/MarvekSsoOrigin", "/Setting/MarvekDocumentOrigin",
// "/Setting/MarvekContractOrigin"). Placeholders until an installation sets them.
inline QString marvekSsoOrigin()
{
    return QStringLiteral("https://sso.marvek.example");
}

inline QString marvekDocumentOrigin()
{
    return QStringLiteral("https://docs.marvek.example");
}

inline QString marvekContractOrigin()
{
    return QStringLiteral("https://contract.marvek.example");
}

// The HTTP proxy of the Google recogniser (setting "/Debug/GoogleASRProxy"), used while
// "/Debug/GoogleASRUseProxy" is set. A placeholder until an installation sets it.
inline QString googleAsrProxy()
{
    return QStringLiteral("http://proxy.kelvarin.example:3128");
}

} // namespace InstallationDefaults

// ---- Outside sites scripted when a tab's page finishes loading ----
namespace InstallationDefaults {

// Host text of the iFlytek web pages that get the sign-in click and hidden logos (setting
// "/Setting/IflytekHost").
inline QString iflytekHost()
{
    return QStringLiteral("xinghuo.iflytek.example");
}

// Host of the partner's AI pages that get the signed device value (setting "/Setting/PartnerAiHost").
inline QString partnerAiHost()
{
    return QStringLiteral("ai.partner.example");
}

// Address of the partner's second AI site, which gets the serial number (setting
// "/Setting/PartnerAiSite2").
inline QString partnerAiSite2()
{
    return QStringLiteral("https://ai2.partner.example");
}

// The partner's web login page; a tab that falls back to it is reloaded once per run (setting
// "/Setting/PartnerLoginPage").
inline QString partnerLoginPage()
{
    return QStringLiteral("https://web.partner.example/h5/2.html/#/pages/index/login");
}

// The maker's AI domain handed to "quilmo" pages (setting "/Setting/AiSiteDomain").
inline QString aiSiteDomain()
{
    return QStringLiteral("ai.kelvarin.example");
}

} // namespace InstallationDefaults
