#include "qui/LanguageWorker.h"

#include "QsLog.h"
#include "RunEnv.h"
#include "device/DeviceContext.h"
#include "form/TabAddresses.h"
#include "qui/QUIHelper.h"
#include "util/AppHelper.h"
#include "util/CloudConfigReply.h"
#include "util/JsonHelper.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMetaObject>
#include <QMutexLocker>

namespace {

const char marker[] = "var __LOCAL__ =";

QMutex instanceMutex;
LanguageWorker *worker = nullptr;

// The chosen tab: the first whose tabId is "device" in any case or empty, else the first.
const DeviceTab &chosenTab(const QVector<DeviceTab> &tabs)
{
    for (const DeviceTab &tab : tabs) {
        if (tab.tabId.isEmpty() || tab.tabId.compare(QLatin1String("device"), Qt::CaseInsensitive) == 0)
            return tab;
    }
    return tabs.first();
}

} // namespace

LanguageWorker::LanguageWorker()
{
    m_thread.setObjectName(QStringLiteral("LanguageWorker"));
    m_thread.start();
    moveToThread(&m_thread);
}

LanguageWorker::~LanguageWorker() = default;

LanguageWorker *LanguageWorker::instance()
{
    QMutexLocker lock(&instanceMutex);
    return worker;
}

void LanguageWorker::submit(const QString &languageCode, const QString &languageName, const QString &md5,
                            const QString &reply, std::function<void(bool stored)> done)
{
    LanguageTask task{languageCode, languageName, md5, reply, false, {}, {}, std::move(done)};
    {
        // The GUI thread owns the device; the worker gets copies.
        QMutexLocker lock(&RunEnv::registryMutex);
        if (DeviceContext *device = RunEnv::currentDevice) {
            task.hasDevice = true;
            if (const ProductInfoPtr product = device->productInfo()) {
                task.tabs = product->tabs;
                task.productName = product->name;
            }
        }
    }
    QMutexLocker lock(&instanceMutex);
    if (!worker)
        worker = new LanguageWorker;
    worker->addTask(task);
    QMetaObject::invokeMethod(worker, "processQueue", Qt::QueuedConnection);
}

bool LanguageWorker::stop(int timeoutMs)
{
    LanguageWorker *stopping = nullptr;
    {
        QMutexLocker lock(&instanceMutex);
        std::swap(stopping, worker);
    }
    if (!stopping)
        return true;
    // The pack being stored is finished (a few file writes); none after it is begun.
    stopping->m_stopping = true;
    stopping->m_thread.quit();
    bool inTime = stopping->m_thread.wait(timeoutMs);
    if (!inTime) {
        QLOG_WARN() << "LanguageWorker did not stop within" << timeoutMs << "ms";
        stopping->m_thread.wait();
    }
    for (const LanguageTask &task : qAsConst(stopping->m_queue)) {
        QLOG_WARN() << "LanguageWorker: pack dropped unstored:" << task.languageCode;
        report(task, false);
    }
    delete stopping;
    return inTime;
}

void LanguageWorker::report(const LanguageTask &task, bool stored)
{
    if (!task.done)
        return;
    if (QCoreApplication *app = QCoreApplication::instance()) {
        const std::function<void(bool)> done = task.done;
        QMetaObject::invokeMethod(
            app, [done, stored] { done(stored); }, Qt::QueuedConnection);
    }
}

void LanguageWorker::addTask(const LanguageTask &task)
{
    QMutexLocker lock(&m_mutex);
    m_queue.append(task);
}

void LanguageWorker::processQueue()
{
    for (;;) {
        LanguageTask task;
        {
            QMutexLocker lock(&m_mutex);
            if (m_queue.isEmpty() || m_stopping)
                return;
            LanguageTask &first = m_queue.first();
            if (!first.hasDevice) {
                // A pack that came without a device waits for a later one that came with one.
                auto later = std::find_if(m_queue.cbegin() + 1, m_queue.cend(),
                                          [](const LanguageTask &t) { return t.hasDevice; });
                if (later == m_queue.cend())
                    return;
                first.hasDevice = true;
                first.tabs = later->tabs;
                first.productName = later->productName;
            }
            task = m_queue.takeFirst();
        }
        bool stored = false;
        const bool goOn = store(task, &stored);
        report(task, stored);
        if (!goOn)
            return;
    }
}

bool LanguageWorker::store(const LanguageTask &task, bool *stored)
{
    *stored = false;
    const QJsonObject reply = JsonHelper::Parse(task.reply.toUtf8()).object();
    if (!QUIHelper::isSuccessReply(reply)) {
        QLOG_ERROR() << "requestLanguage failed:" << CloudConfigReply::messageForLog(reply);
        return false;
    }
    const QJsonObject texts = QUIHelper::packTexts(reply.value(QStringLiteral("datas")).toObject());
    const QString html = AppHelper::GetAppDataPath() + QStringLiteral("/assets/html");
    if (task.tabs.isEmpty()) {
        QLOG_ERROR() << "LanguageWorker: the device has no page, pack not stored:" << task.languageCode;
        return false;
    }

    const QStringList targets = targetFiles(html, task.tabs, task.productName);
    AppHelper::makeDirIfMissing(html + QStringLiteral("/device/lang/"));
    if (!writeLocalJs(task.languageCode, texts, targets)) {
        QLOG_ERROR() << "LanguageWorker::processQueue - 写入语言文件失败, 语言代码:" << task.languageCode;
    } else {
        *stored = QUIHelper::recordLanguagePack(QUIHelper::LanguageList::H5, task.languageCode,
                                                task.languageName, task.md5);
    }
    QLOG_DEBUG() << "LanguageWorker::processQueue - 处理完成";
    return true;
}

QString LanguageWorker::devicePageFolder(const QString &html, const QVector<DeviceTab> &tabs,
                                         const QString &productName)
{
    const QString url = tabs.isEmpty() ? QString() : chosenTab(tabs).url;
    QString folder;
    if (url.startsWith(QLatin1String("./"))) {
        const QString rest = url.mid(2);
        const int slash = rest.indexOf(QLatin1Char('/'));
        folder = TabAddresses::deviceFolder(slash < 0 ? rest : rest.left(slash));
        if (folder.isEmpty()) {
            QLOG_ERROR() << "LanguageWorker: page folder refused:" << url;
            return QString();
        }
    } else {
        folder = TabAddresses::deviceFolder(productName);
        if (folder.isEmpty()) {
            if (!productName.isEmpty())
                QLOG_ERROR() << "LanguageWorker: product folder refused:" << productName;
            return QString();
        }
        if (!QFileInfo(html + QLatin1Char('/') + folder).isDir())
            return QString();
    }
    return QStringLiteral("%1/%2/%3").arg(html, folder, QStringLiteral("lang"));
}

QStringList LanguageWorker::targetFiles(const QString &html, const QVector<DeviceTab> &tabs,
                                        const QString &productName)
{
    const QString device = html + QStringLiteral("/device/lang/local.js");
    const QString device2 = html + QStringLiteral("/device_2_0/lang/local.js");
    QStringList targets;
    const QString common = html + QStringLiteral("/common/lang/local.js");
    // Anything at a target's path is one: what is no readable file makes the store fail.
    for (const QString &path : {common, device, device2}) {
        if (QFileInfo::exists(path))
            targets << path;
    }
    if (tabs.isEmpty())
        return targets;
    const QString ownFolder = devicePageFolder(html, tabs, productName);
    const QString own = ownFolder.isEmpty() ? QString() : ownFolder + QStringLiteral("/local.js");
    if (!own.isEmpty() && own != device && own != device2 && QFileInfo::exists(own))
        targets << own;
    return targets;
}

bool LanguageWorker::parseLocalJs(const QByteArray &content, QJsonObject *object)
{
    const QString text = QString::fromUtf8(content);
    const int at = text.indexOf(QLatin1String(marker));
    if (at < 0) {
        QLOG_ERROR() << "未找到有效的JSON内容";
        return false;
    }
    const QString json = text.mid(at + int(sizeof(marker)) - 1);
    QLOG_TRACE() << "jsonContent:" << json;
    const QJsonDocument document = JsonHelper::Parse(json.toUtf8());
    if (document.isNull()) {
        QLOG_ERROR() << "解析JSON失败.";
        return false;
    }
    *object = document.object();
    return true;
}

QByteArray LanguageWorker::localJsText(const QJsonObject &object)
{
    return QByteArray(marker) + "\r\n" +
           QUIHelper::withCrLf(QJsonDocument(object).toJson(QJsonDocument::Indented)) + "\r\n";
}

bool LanguageWorker::writeLocalJs(const QString &code, const QJsonObject &texts, const QStringList &paths)
{
    if (texts.isEmpty())
        return false;
    bool result = true;
    for (const QString &path : paths) {
        bool fresh = false;
        QFile file(path);
        const bool opened = file.open(QIODevice::ReadOnly | QIODevice::Text);
        if (opened) {
            const QByteArray content = file.readAll();
            file.close();
            QJsonObject object;
            if (!parseLocalJs(content, &object)) {
                fresh = true;
            } else {
                object.insert(code, texts);
                if (AppHelper::writeFile(path, localJsText(object))) {
                    QLOG_DEBUG() << "File" << path << "written successfully.";
                } else {
                    QLOG_ERROR() << "Failed to open file" << path << "for writing.";
                    result = false;
                }
            }
        }
        // An existing file that could not be read is left alone; the pack is not stored there.
        if (file.exists() && !fresh) {
            if (!opened) {
                QLOG_ERROR() << "Failed to open file" << path << "for reading.";
                result = false;
            }
            continue;
        }
        QLOG_DEBUG() << "file" << path << ". write a new local.js";
        if (AppHelper::writeFile(path, localJsText(QJsonObject{{code, texts}}))) {
            QLOG_DEBUG() << "File" << path << "written successfully.";
        } else {
            QLOG_ERROR() << "Failed to open file" << path << "for writing.";
            result = false;
        }
    }
    return result;
}
