#include "config/EngineDefaults.h"

#include "QsLog.h"
#include "config/Engines.h"
#include "util/AppHelper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace EngineDefaultsFile {

// A service-account key document is a few kilobytes.
constexpr qint64 kMaxKeyDocumentBytes = 64 * 1024;

// The two texts with a blank between them; an empty one is left out.
QString join(const QString &first, const QString &second)
{
    if (first.isEmpty() || second.isEmpty())
        return first + second;
    return first + QLatin1Char(' ') + second;
}

} // namespace EngineDefaultsFile

EngineDefaults::EngineDefaults() : EngineDefaults(filePath()) {}

EngineDefaults::EngineDefaults(const QString &path) : m_folder(QFileInfo(path).absolutePath())
{
    if (!QFileInfo::exists(path))
        return;
    QSettings settings(path, QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("Engines"));
    const QStringList keys = settings.childKeys();
    for (const QString &key : keys)
        m_values.insert(key, settings.value(key).toString().trimmed());
    settings.endGroup();
}

QString EngineDefaults::filePath()
{
    return AppHelper::GetAppDataPath() + QStringLiteral("/config/engine_defaults.ini");
}

QString EngineDefaults::value(const QString &name) const
{
    return m_values.value(name);
}

QString EngineDefaults::valueOr(const QString &name, const QString &fallback) const
{
    const QString text = value(name);
    return text.isEmpty() ? fallback : text;
}

QString EngineDefaults::origin(const QString &name, int defaultPort) const
{
    QString text = value(name);
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    if (text.isEmpty() || text.contains(QLatin1String("://")))
        return text;
    const bool hasPort = text.contains(QLatin1Char(':'));
    text = QStringLiteral("https://") + text;
    if (!hasPort && defaultPort > 0)
        text += QLatin1Char(':') + QString::number(defaultPort);
    return text;
}

QString EngineDefaults::url(const QString &scheme, const QString &hostSetting, const QString &path,
                            int port) const
{
    const QString host = value(hostSetting);
    if (host.isEmpty())
        return QString();
    QString text = scheme + QStringLiteral("://") + host;
    if (port >= 0)
        text += QLatin1Char(':') + QString::number(port);
    return text + path;
}

QString EngineDefaults::googleServiceAccountKey() const
{
    const QString name = value(QStringLiteral("GoogleServiceAccountKeyFile"));
    if (name.isEmpty())
        return QString();
    QFile file(QDir(m_folder).absoluteFilePath(name));
    if (!file.open(QIODevice::ReadOnly)) {
        QLOG_WARN() << "The service-account key file cannot be read:" << file.fileName()
                    << file.errorString();
        return QString();
    }
    if (file.size() > EngineDefaultsFile::kMaxKeyDocumentBytes) {
        QLOG_WARN() << "The service-account key file is too large:" << file.fileName();
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}

// The built-in engine table. Rows that share a value read it from one setting. An
// app id left unset gives the row the setting's name as its engine id, so that the
// 26 index keys stay distinct in an installation that supplies nothing.
void Engines::loadDefaultEngines()
{
    using EngineDefaultsFile::join;
    const EngineDefaults d;
    auto id = [&d](const char *setting) {
        const QString name = QString::fromLatin1(setting);
        return d.valueOr(name, name);
    };
    auto v = [&d](const char *setting) { return d.value(QString::fromLatin1(setting)); };
    const QString partner = v("PartnerEditionName");

    const QString baiduTrans = d.url(QStringLiteral("http"), QStringLiteral("BaiduTransHost"),
                                     QStringLiteral("/api/trans/vip/translate"));
    const QString aiuiWs =
        d.url(QStringLiteral("wss"), QStringLiteral("AiuiWsHost"), QStringLiteral("/v1/aiui"));
    const QString iat = d.url(QStringLiteral("wss"), QStringLiteral("XfIatHost"), QStringLiteral("/v2/iat"));
    const QString iatMinor =
        d.url(QStringLiteral("wss"), QStringLiteral("XfIatMinorHost"), QStringLiteral("/v2/iat"));
    const QString aiuiHttp =
        d.url(QStringLiteral("http"), QStringLiteral("AiuiHttpHost"), QStringLiteral("/v2/aiui"));
    const QString its =
        d.url(QStringLiteral("https"), QStringLiteral("XfItsHost"), QStringLiteral("/v1/its"));
    const QString its2 =
        d.url(QStringLiteral("https"), QStringLiteral("XfIts2Host"), QStringLiteral("/v2/its"));
    const QString googleWeb = d.url(QStringLiteral("https"), QStringLiteral("GoogleTranslateWebHost"),
                                    QStringLiteral("/translate_a/single"));
    const QString googleV2 = d.url(QStringLiteral("https"), QStringLiteral("GoogleTranslateV2Host"),
                                   QStringLiteral("/language/translate/v2"));
    const QString project = v("GoogleProjectNumber");
    const QString googleV3 =
        project.isEmpty()
            ? QString()
            : d.url(QStringLiteral("https"), QStringLiteral("GoogleTranslateV3Host"),
                    QStringLiteral("/v3/projects/") + project + QStringLiteral(":translateText"));
    const QString telecomAsr = d.url(QStringLiteral("wss"), QStringLiteral("TelecomAsrHost"),
                                     QStringLiteral("/csrobot/cschannels/openapi/ws/asr"));
    const QString xfLong =
        d.url(QStringLiteral("wss"), QStringLiteral("XfLongHost"), QStringLiteral("/v1/ws"));
    const QString xfIntl =
        d.url(QStringLiteral("wss"), QStringLiteral("XfIntlHost"), QStringLiteral("/v2/iat"));
    const QString aiStream = d.url(QStringLiteral("wss"), QStringLiteral("TelecomAiHost"),
                                   QStringLiteral("/aipaas/lm/v1/stream/cnAsr"));
    const QString aiAsr = d.url(QStringLiteral("wss"), QStringLiteral("TelecomAiHost"),
                                QStringLiteral("/aipaas/voice/v1/asr/fy"));
    const QString aiChat = d.url(QStringLiteral("https"), QStringLiteral("TelecomAiHost"),
                                 QStringLiteral("/aipaas/lm/v1/telechat/completions115"), 443);
    const QString funAsr = d.url(QStringLiteral("ws"), QStringLiteral("FunAsrHost"), QString(), 10096);
    const QString fixedDefault = QStringLiteral("default");

    // 1, 2
    addEngineWithUrl(id("BaiduTransEngineId"), QStringLiteral("百度翻译"), v("BaiduTransAppId"), baiduTrans,
                     v("BaiduTransKey"), v("BaiduTransSecret"), BAIDU_TRANS, TRANS);
    addEngineWithUrl(id("AiuiAppIdA"), QStringLiteral("讯飞翻译"), v("AiuiAppIdA"), baiduTrans,
                     v("BaiduTransKey"), v("BaiduTransSecret2"), BAIDU_TRANS, TRANS);
    // 3
    addEngineWithUrl(id("BaiduOcrAppId"), QStringLiteral("百度OCR"), v("BaiduOcrAppId"), QString(),
                     v("BaiduOcrKey"), v("BaiduOcrSecret"), BAIDU_OCR, OCR);
    // 4, 5
    addEngineWithUrl(id("AiuiAppIdA"), QStringLiteral("讯飞 AIUI V1"), v("AiuiAppIdA"), aiuiWs, v("AiuiKeyA"),
                     QString(), AIUI, ASR);
    addEngineWithUrl(id("AiuiAppIdB"), QStringLiteral("讯飞 AIUI 星火"), v("AiuiAppIdB"), aiuiWs,
                     v("AiuiKeyB"), QString(), AIUI, ASR);
    // 6, 7
    EngineConfig *entry = addEngine(id("XfAppIdC"), QStringLiteral("讯飞 WebApi Tamix"), v("XfAppIdC"),
                                    v("XfKeyC"), v("XfSecretC"), XF_ASR, ASR);
    entry->url << iat << iatMinor;
    entry = addEngine(id("XfAppIdD"), QStringLiteral("讯飞 WebApi Tamix(无繁体)"), v("XfAppIdD"), v("XfKeyD"),
                      v("XfSecretD"), XF_ASR, ASR);
    entry->url << iat << iatMinor;
    // 8, 9
    addEngineWithUrl(id("XfAppIdD"), QStringLiteral("Tamix AIUI"), v("XfAppIdD"), aiuiHttp, v("AiuiHttpKeyD"),
                     QString(), AIUI, ASR);
    addEngineWithUrl(id("XfAppIdC"), QStringLiteral("Tamix 讯飞机器翻译"), v("XfAppIdC"), its, v("XfKeyC"),
                     v("XfSecretC"), XF_TRANS, TRANS);
    // 10 to 14
    addEngine(fixedDefault, QStringLiteral("Google语音识别"), fixedDefault, QString(),
              d.googleServiceAccountKey(), GOOGLE_ASR, ASR);
    addEngineWithUrl(fixedDefault, QStringLiteral("谷歌翻译"), fixedDefault, googleWeb, QString(), QString(),
                     GOOGLE_TRANS, TRANS);
    addEngineWithUrl(QStringLiteral("v2"), QStringLiteral("谷歌翻译"), QStringLiteral("v2"), googleV2,
                     v("GoogleApiKey"), QString(), GOOGLE_TRANS, TRANS);
    addEngineWithUrl(QStringLiteral("v3"), QStringLiteral("谷歌翻译"), QStringLiteral("v3"), googleV3,
                     v("GoogleApiKey"), QString(), GOOGLE_TRANS, TRANS);
    addEngine(fixedDefault, QStringLiteral("Microsoft语音识别"), fixedDefault, v("MicrosoftSpeechKey"),
              d.valueOr(QStringLiteral("MicrosoftSpeechRegion"), QStringLiteral("southeastasia")),
              MICROSOFT_ASR, ASR);
    // 15, 16
    entry = addEngine(id("TelecomCnAppId"), QStringLiteral("TelecomEngine中文语音识别"), v("TelecomCnAppId"),
                      v("TelecomCnKey"), v("TelecomCnSecret"), TELECOM_ASR, ASR);
    entry->url << telecomAsr;
    entry = addEngine(id("TelecomEnAppId"), QStringLiteral("TelecomEngine英文语音识别"), v("TelecomEnAppId"),
                      v("TelecomEnKey"), v("TelecomEnSecret"), TELECOM_ASR, ASR);
    entry->url << telecomAsr;
    // 17, 18
    addEngineWithUrl(id("XfLongAppId"), QStringLiteral("讯飞长语音"), v("XfLongAppId"), xfLong,
                     v("XfLongKey"), QString(), XFLONG_ASR, ASR);
    addEngineWithUrl(id("XfIntlAppId"), QStringLiteral("讯飞国际版"), v("XfIntlAppId"), xfIntl,
                     v("XfIntlKey"), v("XfIntlSecret"), XFNATIONAL_ASR, ASR);
    // 19 to 22
    entry = addEngine(id("TelecomAiAppId1"), QStringLiteral("新版TelecomEngine语音识别"),
                      v("TelecomAiAppId1"), v("TelecomAiKey1"), QString(), TELECOMNEW_ASR, ASR);
    entry->url << aiStream << aiAsr;
    entry = addEngine(id("TelecomAiAppId1"), QStringLiteral("新版Telecom翻译"), v("TelecomAiAppId1"),
                      v("TelecomAiKey1"), v("TelecomAiTransSecret1"), TELECOMNEW_TRANS, TRANS);
    entry->url << aiChat;
    entry = addEngine(id("TelecomAiAppId2"), join(QStringLiteral("新版TelecomEngine语音识别"), partner),
                      v("TelecomAiAppId2"), v("TelecomAiKey2"), QString(), TELECOMNEW_ASR, ASR);
    entry->url << aiStream << aiAsr;
    entry = addEngine(id("TelecomAiAppId3"), join(QStringLiteral("新版Telecom翻译"), partner),
                      v("TelecomAiAppId3"), v("TelecomAiKey3"), v("TelecomAiTransSecret3"), TELECOMNEW_TRANS,
                      TRANS);
    entry->url << aiChat;
    // 23
    entry = addEngine(fixedDefault, QStringLiteral("公安Fun Asr"), fixedDefault, QString(), QString(),
                      FUN_ASR, ASR);
    entry->url << funAsr;
    // 24 to 26
    entry = addEngine(id("XfAppIdE"), QStringLiteral("讯飞AIUIv1"), v("XfAppIdE"), v("XfKeyE"), QString(),
                      AIUI, ASR);
    entry->url << aiuiWs;
    entry = addEngine(id("XfAppIdE"), join(partner, QStringLiteral("讯飞机器翻译")), v("XfAppIdE"),
                      v("XfKeyE"), v("XfSecretE"), XF_TRANS, TRANS);
    entry->url << its2;
    addEngine(id("XfAppIdE"), QStringLiteral("讯飞OCR"), v("XfAppIdE"), v("XfKeyE"), v("XfSecretE"), XF_OCR,
              OCR);
}
