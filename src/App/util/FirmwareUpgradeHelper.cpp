#include "util/FirmwareUpgradeHelper.h"

#include "QsLog.h"
#include "RunEnv.h"
#include "config/Configurations.h"
#include "logic/client/MainClientV2.h"
#include "orm/http/HttpClient.h"
#include "orm/http/HttpInterceptor.h"
#include "orm/http/HttpRedaction.h"
#include "qui/QUIHelper.h"
#include "util/AppHelper.h"
#include "util/JsonHelper.h"
#include "util/LogStat.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <cmath>
#include <limits>

namespace {

constexpr int MaxNameComponent = 64;
constexpr int MaxExtension = 16;

bool safeNameChar(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') ||
           c == QLatin1Char('-') || c == QLatin1Char('_');
}

// A server text as one file-name component: characters outside letters, digits, ".", "-" and
// "_" become "_", leading dots are dropped, at most MaxNameComponent characters.
QString nameComponent(const QString &text)
{
    QString out;
    for (const QChar c : text.left(MaxNameComponent))
        out += safeNameChar(c) ? c : QLatin1Char('_');
    while (out.startsWith(QLatin1Char('.')))
        out.remove(0, 1);
    return out.isEmpty() ? QStringLiteral("unknown") : out;
}

bool isMd5Hex(const QString &text)
{
    if (text.size() != 32)
        return false;
    for (const QChar c : text) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
              (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
              (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            return false;
    }
    return true;
}

// "resp_code" by value: missing or null is 0, a number its integral value, a string its
// decimal value; anything else (or a string that is no number) does not read.
bool readCode(const QJsonValue &value, int &code)
{
    switch (value.type()) {
    case QJsonValue::Undefined:
    case QJsonValue::Null:
        code = 0;
        return true;
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Range first: converting an out-of-range double to int is undefined.
        if (!(d >= std::numeric_limits<int>::min() && d <= std::numeric_limits<int>::max()) ||
            d != std::trunc(d))
            return false;
        code = static_cast<int>(d);
        return true;
    }
    case QJsonValue::String: {
        bool ok = false;
        code = value.toString().trimmed().toInt(&ok);
        return ok;
    }
    default:
        return false;
    }
}

QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

FirmwareUpgradeHelper *FirmwareUpgradeHelper::instance()
{
    static FirmwareUpgradeHelper *const helper = [] {
        auto *created = new FirmwareUpgradeHelper;
        if (QCoreApplication *app = QCoreApplication::instance())
            created->moveToThread(app->thread());
        return created;
    }();
    return helper;
}

FirmwareUpgradeHelper::FirmwareUpgradeHelper()
{
    // Error lines become statistics events.
    LogStat::instance();
}

FirmwareUpgradeHelper::~FirmwareUpgradeHelper() = default;

void FirmwareUpgradeHelper::setMainWindow(QObject *window)
{
    m_mainWindow = window;
}

QObject *FirmwareUpgradeHelper::mainWindow() const
{
    if (m_mainWindow)
        return m_mainWindow;
    return AppHelper::getInstance()->mainWindowObject();
}

VerifiedFirmware FirmwareUpgradeHelper::verifiedFirmware() const
{
    return m_verified;
}

// ---- check

void FirmwareUpgradeHelper::checkFirmwareSync(int model, int version, bool force, const QString &deviceKey)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this,
            [this, model, version, force, deviceKey] { checkFirmwareSync(model, version, force, deviceKey); },
            Qt::QueuedConnection);
        return;
    }
    QLOG_DEBUG() << "check firmware ....... model : " << model << " version : " << version;
    auto *timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("firmwareCheckTimer"));
    timer->setSingleShot(true);
    timer->setInterval(m_checkDelayMs);
    connect(timer, &QTimer::timeout, this, [this, timer, model, version, force, deviceKey] {
        timer->deleteLater();
        sendCheck(model, version, force, deviceKey);
    });
    timer->start();
}

void FirmwareUpgradeHelper::sendCheck(int model, int version, bool force, const QString &deviceKey)
{
    QLOG_DEBUG() << "checkUpdate_main " << model;
    try {
        HttpRequest::RawHttpInterceptor *interceptor =
            MainClientV2::instance()->compareFirmwareVersion(model, version);
        if (!interceptor)
            return;
        interceptor->success([this, model, version, force, deviceKey](const QString &body) {
            onCheckAnswer(body, model, version, force, deviceKey);
        });
        interceptor->fail([](const QString &message, int) {
            QLOG_ERROR().noquote() << QStringLiteral("获取固件版本失败 - ") + HttpRedaction::body(message);
        });
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
    }
}

FirmwareUpgradeHelper::CheckAnswer FirmwareUpgradeHelper::parseCheckAnswer(const QString &body)
{
    CheckAnswer answer;
    const QJsonDocument document = JsonHelper::ParseString(body);
    if (!document.isObject())
        return answer;
    answer.json = true;
    const QJsonObject object = document.object();
    const QJsonValue code = object.value(QLatin1String("resp_code"));
    answer.codeOk = readCode(code, answer.code);
    const QJsonValue message = object.value(QLatin1String("resp_msg"));
    answer.message = message.isString() ? message.toString() : QString();
    const QJsonValue datas = object.value(QLatin1String("datas"));
    if (datas.isString()) {
        answer.info = datas.toString();
    } else if (datas.isObject()) {
        const QJsonObject firmware = datas.toObject();
        answer.announced = true;
        answer.url = firmware.value(QLatin1String("url")).toString();
        answer.version = firmware.value(QLatin1String("version")).toString();
        answer.title = firmware.value(QLatin1String("title")).toString();
        answer.md5 = firmware.value(QLatin1String("md5")).toString();
    }
    return answer;
}

void FirmwareUpgradeHelper::onCheckAnswer(const QString &body, int model, int version, bool force,
                                          const QString &deviceKey)
{
    const CheckAnswer answer = parseCheckAnswer(body);
    if (!answer.json) {
        QLOG_WARN() << "[CheckFirmware] response is not a JSON object";
        return;
    }
    m_sentVersion = version;
    QLOG_INFO().noquote() << "[CheckFirmware] response " +
                                 HttpRedaction::body(compact(JsonHelper::ParseString(body).object()));
    QLOG_INFO().noquote() << "[CheckFirmware]"
                          << "Code:"
                          << (answer.codeOk ? QString::number(answer.code) : QStringLiteral("(unreadable)"))
                          << ", Message:" << answer.message;
    if (!answer.codeOk || answer.code != 0)
        return;
    if (!answer.announced) {
        if (!answer.info.isNull())
            QLOG_INFO().noquote() << "[CheckFirmware] info: " + answer.info;
        return;
    }

    QLOG_INFO() << "[CheckFirmware] 下载新固件...";
    // The offer belongs to the device that asked; a running download keeps its own.
    Offer offer;
    offer.url = answer.url;
    offer.version = answer.version;
    offer.title = answer.title;
    offer.md5 = answer.md5;
    offer.model = model;
    offer.deviceKey = deviceKey;
    m_offers.insert(deviceKey, offer);
    m_latest = offer;
    QLOG_INFO().noquote() << "downloadUrl:" + HttpRedaction::url(offer.url) + ", version:" + offer.version;
    RunEnv::foundFirmware = true;
    announceToMainWindow();
    if (!Configurations::get()->appConfig.ignoreFirmwareUpgrade || force)
        emit newVersion(offer.version, offer.title, QString(), deviceKey);
}

void FirmwareUpgradeHelper::announceToMainWindow()
{
    QObject *window = mainWindow();
    if (!window)
        return;
    if (!QMetaObject::invokeMethod(window, "showFirmwareUpgrade", Qt::QueuedConnection, Q_ARG(bool, true)))
        QLOG_WARN() << "the main window takes no showFirmwareUpgrade(bool)";
}

// ---- file names and digests

QString FirmwareUpgradeHelper::firmwareFileName(int model, const QString &version, const QString &url)
{
    const QString fileName = QUrl(url).fileName();
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    QString extension;
    if (dot >= 0) {
        for (const QChar c : fileName.mid(dot + 1).left(MaxExtension)) {
            if (c.isLetterOrNumber() && c.unicode() < 128)
                extension += c;
        }
    }
    if (extension.isEmpty())
        extension = QStringLiteral("bin");
    return QStringLiteral("%1-firmware-%2.%3").arg(model).arg(nameComponent(version), extension);
}

QString FirmwareUpgradeHelper::fileMd5(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file) || file.error() != QFileDevice::NoError)
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

// ---- download

void FirmwareUpgradeHelper::downloadFirmware(const QString &deviceKey)
{
    if (m_downloading) {
        QLOG_DEBUG() << "already downloading";
        return;
    }
    const Offer offer = deviceKey.isEmpty() ? m_latest : m_offers.value(deviceKey);
    if (offer.url.isEmpty()) {
        QLOG_ERROR() << "下载地址为空!";
        return;
    }
    // The file is flashed into a device: it must come over TLS and carry a digest to check.
    const QUrl url(offer.url, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        QLOG_ERROR() << "firmware download refused: the address is not https";
        emit messageTip(-1);
        return;
    }
    if (!isMd5Hex(offer.md5)) {
        QLOG_ERROR() << "firmware download refused: no MD5 to verify it";
        emit messageTip(-1);
        return;
    }

    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    QDir().mkpath(folder);
    m_download = offer;
    m_filePath = folder + QLatin1Char('/') + firmwareFileName(offer.model, offer.version, offer.url);
    m_verified = VerifiedFirmware();
    m_downloadFailed = false;
    m_receivedSize = 0;
    m_downloading = true;
    const quint64 serial = ++m_downloadSerial;

    m_client = std::make_unique<HttpClient>(offer.url);
    auto *interceptor = new HttpRequest::RawHttpInterceptor(m_client.get(), nullptr);
    m_client->interceptor(interceptor);
    QLOG_INFO().noquote() << "download firmware to filepath:" + m_filePath;
    m_client->download(m_filePath, [this, serial](qint64 total, qint64 chunk) {
        if (serial != m_downloadSerial)
            return;
        m_receivedSize += chunk;
        if (total > 0)
            QLOG_INFO() << "progress: " << double(m_receivedSize) / double(total);
        else
            QLOG_INFO() << "progress: " << m_receivedSize;
    });
    interceptor->success([this, serial](const QString &) {
        if (serial != m_downloadSerial)
            return;
        m_downloading = false;
        QLOG_INFO() << "download firmware success!: size: " << m_receivedSize;
    });
    interceptor->fail(
        [this, serial](const QString &message, int code) { onDownloadFailed(serial, message, code); });
    interceptor->complete([this, serial] { onDownloadFinished(serial); });
}

void FirmwareUpgradeHelper::onDownloadFailed(quint64 serial, const QString &message, int code)
{
    if (serial != m_downloadSerial)
        return;
    m_downloading = false;
    m_downloadFailed = true;
    QLOG_WARN() << "download firmware failed " << HttpRedaction::body(message) << ",code" << code
                << QCoreApplication::translate("TNotify", "固件下载失败");
    emit messageTip(code);
}

void FirmwareUpgradeHelper::onDownloadFinished(quint64 serial)
{
    if (serial != m_downloadSerial)
        return;
    m_downloading = false;
    m_client.reset();
    if (m_downloadFailed)
        return;

    const QFileInfo info(m_filePath);
    const qint64 onDisk = info.exists() ? info.size() : -1;
    const QString digest = fileMd5(m_filePath);
    QString problem;
    if (onDisk != m_receivedSize || m_receivedSize <= 0)
        problem = QStringLiteral("received %1 bytes, the file holds %2").arg(m_receivedSize).arg(onDisk);
    else if (digest.isEmpty() || digest.compare(m_download.md5, Qt::CaseInsensitive) != 0)
        problem = QStringLiteral("MD5 %1 does not match %2").arg(digest, m_download.md5);

    if (!problem.isEmpty()) {
        QLOG_ERROR() << "File " << m_filePath << " " << QCoreApplication::translate("TNotify", "固件校验失败")
                     << problem;
        QFile::remove(m_filePath);
        emit messageTip(-1);
        return;
    }

    QLOG_INFO() << "Firmware verification passed.";
    m_verified.path = m_filePath;
    m_verified.size = m_receivedSize;
    m_verified.md5 = digest.toLatin1();
    m_verified.model = m_download.model;
    m_verified.deviceKey = m_download.deviceKey;
    emit downloadComplete(m_filePath, static_cast<int>(qMin<qint64>(m_receivedSize, INT_MAX)));
}

void FirmwareUpgradeHelper::stopDownload()
{
    if (!m_downloading || !m_client)
        return;
    // The stopped transfer's callbacks are ignored from here on.
    ++m_downloadSerial;
    m_client->abort();
    m_downloading = false;
    QFile::remove(m_filePath);
    m_client.reset();
    m_verified = VerifiedFirmware();
    QLOG_DEBUG() << "firmware download stopped:" << m_filePath;
}
