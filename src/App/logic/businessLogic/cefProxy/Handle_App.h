#pragma once

#include "logic/businessLogic/cefProxy/RestfulResult.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

// The application area of the bridge: settings, option lists, information, feedback mail and
// the method list. One instance, made during static initialisation, registers the methods; it
// lives on the GUI thread, so workers queue GUI work to it.
class Handle_App : public QObject
{
    Q_OBJECT
public:
    Handle_App();
    static Handle_App *instance();

    using Items = QMap<QString, QVariant>;

    // ---- Helpers ----

    // One {"key", "value"[, "index"]} object per value: an integer stays a number, a text loses
    // one leading "#", anything else is null.
    static QJsonArray optionArray(const QStringList &keys, const QVariantList &values, bool withIndex);
    static void addOptionArray(QJsonObject *target, const QString &name, const QStringList &keys,
                               const QVariantList &values, bool withIndex);
    // {"value": language-and-accent, "text": display name} per catalogue entry of the category.
    static QJsonArray languagesOfCategory(int category);
    // The same for every language parameter of the engine type.
    static QJsonArray languagesOfType(int engineType);
    // Asks "ifrestart"; on OK sets the clean-cache flag when asked to and has the main window
    // restart the program. Any other answer changes nothing. GUI thread.
    static void askRestart(bool cleanCache);
    // Stores a language other than the current one and has the main window follow it.
    static void changeLanguage(const QString &code);
    // The feedback-mail result: a debug line and a 2000 ms tip, level 2 for a failure.
    static void mailDone(int code, const QString &text);
    // Decides the area again and then has the main window update its area languages. GUI thread.
    static void refreshUserArea();

    // The codes of the application language list.
    static QStringList appLanguageCodes();
    // The proxy choice of "app/setAppSetting": "auto" in any letter case or an address of
    // "/Setting/ProxyList"; an empty text is accepted and changes nothing.
    static bool proxyChoiceAllowed(const QString &text);

    // A web search engine: its label, the prefix of its query address and its host.
    struct SearchEngine
    {
        QString label;
        QString prefix;
        QString host;
    };
    // The five engines in their fixed order, hosts from the settings.
    static QVector<SearchEngine> searchEngines();
    // The engines a product filter ("," separated parts, empty parts kept) offers, in order.
    static QVector<SearchEngine> filterSearchEngines(const QVector<SearchEngine> &engines,
                                                     const QString &filter);
    // The three partner origins ("https://host[:port]"), from the settings; a setting that is
    // not such an origin is refused with a WARN line and the default applies.
    static QString partnerOrigin(int which);
    // The five partner AI page addresses for a serial number (percent-encoded into the first three).
    static QStringList partnerPages(const QString &serialNumber);

    // The mail subject "[contact-phone] [device] 用户反馈 - QtKelvarin V<version>".
    static QString feedbackSubject(const QString &contact, const QString &phone, const QString &device,
                                   const QString &version);
    // With logs: the files of "<data>/logs", then the "*.dmp" files of the data folder.
    static QStringList feedbackAttachments(const QString &dataFolder);

    // The application-wide proxy of a usable custom proxy (the callback "app/setCustomProxyServer"
    // hands to AppHelper::validateCustomProxy): an HTTP proxy with the four values. Logs host
    // and port only.
    static void applyApplicationProxy(const QString &host, int port, const QString &user,
                                      const QString &password);
    // How long "app/proxyList" with "refresh" waits for its own proxy test: 12000 ms.
    static int proxyRefreshWaitMs();
    // Tests shorten the wait; 0 or less restores 12000 ms.
    static void setProxyRefreshWaitMs(int milliseconds);

    // ---- Methods ----
    static RestfulResult apiList();
    static RestfulResult appInfo();
    static RestfulResult userArea();
    static RestfulResult setUserArea(const Items &items);
    static RestfulResult socketConnects();
    static RestfulResult langList(const Items &items);
    static RestfulResult baiduOcrList();
    static RestfulResult baiduOcrChanged(const Items &items);
    static RestfulResult searchEngineList();
    static RestfulResult mkeySearchEngineList();
    static RestfulResult proxyList(const Items &items);
    static RestfulResult getCustomProxyServer(const Items &items);
    static RestfulResult setCustomProxyServer(const Items &items);
    static RestfulResult outputMode();
    static RestfulResult appSetting();
    static RestfulResult setAppSetting(const Items &items);
    static RestfulResult checkVersion(const Items &items);
    static RestfulResult qrCode();
    static RestfulResult guideIsOpened();
    static RestfulResult openMouseSettings();
    static RestfulResult sendEmail(const Items &items);
    static RestfulResult lightSetting();
    static RestfulResult setLightSetting(const Items &items);
    static RestfulResult fingerSwingSetting();
    static RestfulResult setFingerSwingSetting(const Items &items);
    static RestfulResult subtitleSetting();
    static RestfulResult lightPenSetting();
    static RestfulResult marvekAiPages();
};
