#include "util/EverythingHelper.h"

#include "EverythingInterface.h"
#include "QsLog.h"
#include "config/Configurations.h"
#include "config/EngineDefaults.h"
#include "orm/data/LocalVoLists.h"
#include "systems/IOsHelper.h"
#include "systems/IProcessTable.h"
#include "systems/OsHelperWin.h"
#include "util/AppHelper.h"
#include "util/DetachedProcess.h"
#include "util/PluginLoader.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMetaObject>
#include <QPixmap>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>

#include <exception>
#include <memory>

namespace EverythingHelperDetail {

const char *const kUnavailable = "超级搜索服务不可用,请检查本地Everything.exe进程是否启动.";
const QString kServicePath = QStringLiteral("plugins/Everything32/Everything.exe");

QMutex s_instanceMutex;

// The query of a search type, and whether it is a regular expression; false for other types.
bool queryFor(int type, const QString &keyword, QString *query, bool *regex)
{
    static const char *const patterns[] = {
        "%1",                          // 0 everything
        nullptr,                       // 1 applications
        "file:%1",                     // 2
        "folder:%1",                   // 3
        ".*%1.*\\.(doc|docx)",         // 4
        ".*%1.*\\.(ppt|pptx)",         // 5
        ".*%1.*\\.(xls|xlsx)",         // 6
        ".*%1.*\\.(jpg|jpeg|png|gif)", // 7
        ".*%1.*\\.(mp3|wav|mp4|avi)",  // 8
        ".*%1.*\\.(zip|rar|7z)",       // 9
    };
    if (type < 0 || type > 9 || !patterns[type])
        return false;
    // The keyword is put in as it stands (no arg() place markers inside it are expanded).
    *query = QString::fromLatin1(patterns[type]).replace(QStringLiteral("%1"), keyword);
    *regex = type >= 4;
    return true;
}

// The page [pageIndex * pageSize, + pageSize) of a list, computed in 64 bits.
template <typename T> QList<T> page(const QList<T> &all, qint64 pageIndex, qint64 pageSize)
{
    const qint64 start = pageIndex * pageSize;
    if (pageIndex < 0 || pageSize < 0 || start >= all.size())
        return {};
    return all.mid(int(start), int(qMin<qint64>(pageSize, all.size() - start)));
}

} // namespace EverythingHelperDetail

const QString EverythingHelper::ServiceProcessName = QStringLiteral("Everything.exe");
EverythingHelper *EverythingHelper::s_instance = nullptr;

EverythingHelper::EverythingHelper(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<SearchResult>();
    qRegisterMetaType<QList<SearchResult>>();
    m_plugin = everythingLoader()->instance;
    // The index's limits are the plug-in's properties.
    const AppConfig config = Configurations::get()->snapshot();
    m_plugin->setProperty("maxAgeSecs", config.fileIndexMaxAgeSecs);
    m_plugin->setProperty("maxEntries", config.fileIndexMaxEntries);
    isLoadDllOk = m_plugin->loadEngine();
    if (isLoadDllOk) {
        connect(m_plugin, &EverythingInterface::searchStarted, this, &EverythingHelper::searchStartedSlot);
        connect(m_plugin, &EverythingInterface::searchFinished, this, &EverythingHelper::searchFinishedSlot);
        connect(m_plugin, &EverythingInterface::searchFinishedEx, this,
                &EverythingHelper::searchFinishedExSlot);
        connect(m_plugin, &EverythingInterface::searchCancelled, this,
                &EverythingHelper::searchCancelledSlot);
        connect(m_plugin, &EverythingInterface::searchProgress, this, &EverythingHelper::searchProgressSlot);
        connect(m_plugin, &EverythingInterface::error, this, &EverythingHelper::errorSlot);
        m_plugin->setSearchPath(searchRoots().join(QDir::listSeparator()));
    }
    QLOG_DEBUG() << "EverythingHelper: isLoadDllOk= " << isLoadDllOk;
}

EverythingHelper::~EverythingHelper()
{
    QLOG_DEBUG() << "EverythingHelper::~EverythingHelper";
    QMutexLocker lock(&EverythingHelperDetail::s_instanceMutex);
    if (s_instance == this)
        s_instance = nullptr;
}

EverythingHelper *EverythingHelper::instance()
{
    QMutexLocker lock(&EverythingHelperDetail::s_instanceMutex);
    if (s_instance)
        return s_instance;
    auto create = [] {
        if (!availablePlugin(&everythingLoader, "Findly")) {
            QLOG_INFO() << "File search not available: plug-in Findly did not load";
            return static_cast<EverythingHelper *>(nullptr);
        }
        return new EverythingHelper();
    };
    QCoreApplication *app = QCoreApplication::instance();
    EverythingHelper *created = nullptr;
    if (!app || QThread::currentThread() == app->thread()) {
        created = create();
    } else {
        // The helper and the plug-in's connections live on the application thread.
        lock.unlock();
        QMetaObject::invokeMethod(
            app, [&created, &create] { created = create(); }, Qt::BlockingQueuedConnection);
        lock.relock();
        if (s_instance) {
            delete created;
            return s_instance;
        }
    }
    s_instance = created;
    return s_instance;
}

QStringList EverythingHelper::searchRoots()
{
    const QString path =
        QFileInfo(EngineDefaults::filePath()).absolutePath() + QStringLiteral("/file_search.ini");
    QStringList roots;
    if (QFileInfo::exists(path)) {
        QSettings settings(path, QSettings::IniFormat);
        roots = settings.value(QStringLiteral("Search/Roots")).toStringList();
        roots.removeAll(QString());
    }
    if (roots.isEmpty())
        roots << QDir::homePath();
    return roots;
}

void EverythingHelper::setSearchRoots(const QStringList &roots)
{
    if (m_plugin) {
        m_plugin->setSearchPath(roots.join(QDir::listSeparator()));
        m_plugin->finishQuery(-1);
    }
}

EverythingInterface *EverythingHelper::plugin() const
{
    return m_plugin;
}

bool EverythingHelper::checkAndStartProcess(const QString &processName, const QString &relativePath)
{
    if (processName.compare(ServiceProcessName, Qt::CaseInsensitive) == 0) {
        // The search service is the plug-in's indexer.
        return m_plugin && m_plugin->finishQuery(0);
    }
    QVector<ProcessEntry> processes;
    if (IProcessTable::instance()->snapshot(&processes)) {
        for (const ProcessEntry &entry : qAsConst(processes)) {
            if (entry.executableName.compare(processName, Qt::CaseInsensitive) == 0)
                return true;
        }
    }
    const QString processPath = QDir::cleanPath(AppHelper::getAppDir() + QLatin1Char('/') + relativePath);
    QLOG_DEBUG() << "checkAndStartProcess  processPath=" << processPath;
    if (!QFileInfo(processPath).isFile()) {
        QLOG_DEBUG() << "checkAndStartProcess  not found process file. processPath=" << processPath;
        QLOG_DEBUG() << processName << "not found at:" << processPath;
        return false;
    }
    return DetachedProcess::start(processPath, {QStringLiteral("-startup")});
}

void EverythingHelper::checkService()
{
    if (checkAndStartProcess(ServiceProcessName, EverythingHelperDetail::kServicePath))
        QLOG_DEBUG() << "Process Everything.exe check and start completed.";
    else
        QLOG_DEBUG() << "Failed to start the process Everything.exe.";
}

QList<SearchResult> EverythingHelper::search(int pageIndex, QString keyword, int type, int pageSize)
{
    EverythingInterface *engine = plugin();
    if (!engine)
        return {};
    // One search's page settings and query go to the plug-in together.
    QMutexLocker lock(&m_searchMutex);
    checkService();
    if (!engine->isServiceAvailable()) {
        QLOG_DEBUG() << EverythingHelperDetail::kUnavailable;
        return {};
    }
    if (keyword.isEmpty())
        return {};
    if (type == 1)
        return EverythingHelperDetail::page(searchInstalledApps(keyword), pageIndex, pageSize);
    QString query;
    bool regex = false;
    if (!EverythingHelperDetail::queryFor(type, keyword, &query, &regex))
        return {};
    const qint64 offset = qint64(pageIndex) * pageSize;
    if (pageIndex < 0 || pageSize < 0 || offset > INT_MAX) {
        QLOG_DEBUG() << "File search: page out of range" << pageIndex << pageSize;
        return {};
    }
    engine->setMaxResults(pageSize);
    engine->setOffset(int(offset));
    engine->setSearchOption(regex);
    const QList<SearchResult> results = engine->searchNow(query);
    engine->finishQuery(0);
    return results;
}

QString EverythingHelper::formatFileSize(qint64 bytes)
{
    if (bytes < 0)
        return QString();
    if (bytes < 1024)
        return QStringLiteral("%1 Byte").arg(bytes);
    if (bytes < 1048576)
        return QStringLiteral("%1 KB").arg(double(bytes) / 1024.0, 0, 'f', 2);
    if (bytes < 1073741824)
        return QStringLiteral("%1 MB").arg(double(bytes) / 1048576.0, 0, 'f', 2);
    return QStringLiteral("%1 GB").arg(double(bytes) / 1073741824.0, 0, 'f', 2);
}

QList<SearchResult> EverythingHelper::searchInstalledApps(QString keyword)
{
    QList<SearchResult> results;
    const QRegularExpression expression(keyword, QRegularExpression::CaseInsensitiveOption);
    if (!expression.isValid())
        return results;
    const QVector<KeywordVO> autoKeywords = LocalVoLists::getInstance()->autoKeywords.items();
    const QVector<InstalledSoftware> programs = OsHelperWin::getInstance()->getInstalledSoftware();
    for (const InstalledSoftware &program : programs) {
        if (!expression.match(program.displayName).hasMatch())
            continue;
        SearchResult result;
        result.appName = program.displayName;
        for (const KeywordVO &record : autoKeywords) {
            if (record.value(QStringLiteral("keyword")).toString() == program.displayName) {
                result.checked = true;
                break;
            }
        }
        result.icon = fileIconBase64(program.displayIcon);
        result.iconPath = program.displayIcon;
        results.append(result);
    }
    return results;
}

namespace {

// The desktop's icon of an executable, 64 x 64; null when there is none. Icons and pixmaps
// belong to the GUI thread: another thread asks it and waits, at most a few seconds (a GUI
// thread that no longer runs its loop leaves the icon out).
QImage executableIcon(const QFileInfo &info)
{
    const auto iconOf = [](const QFileInfo &file) {
        return QFileIconProvider().icon(file).pixmap(64, 64).toImage();
    };
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return QImage();
    if (QThread::currentThread() == app->thread())
        return iconOf(info);
    struct Answer
    {
        QSemaphore done;
        QImage image;
    };
    auto answer = std::make_shared<Answer>();
    QMetaObject::invokeMethod(
        app,
        [answer, info, iconOf]() {
            answer->image = iconOf(info);
            answer->done.release();
        },
        Qt::QueuedConnection);
    if (!answer->done.tryAcquire(1, EverythingHelper::iconWaitMs)) {
        QLOG_DEBUG() << "No icon from the GUI thread in time for:" << info.filePath();
        return QImage();
    }
    return answer->image;
}

} // namespace

QString EverythingHelper::fileIconBase64(const QString &path)
{
    if (path.isEmpty())
        return QString();
    // Only images here: callers run on workers as well as on the GUI thread.
    QImage icon;
    const QFileInfo info(path);
    QImage image;
    if (info.isFile() && image.load(path)) {
        icon = image.scaled(64, 64, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    } else if (info.isFile() && info.isExecutable()) {
        icon = executableIcon(info);
        if (icon.isNull())
            QLOG_DEBUG() << "Failed to extract icon for file:" << path;
    }
    if (icon.isNull())
        return QString();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    icon.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

int EverythingHelper::startSearch(const QString &text)
{
    EverythingInterface *engine = plugin();
    if (!engine)
        return -1;
    checkService();
    if (!engine->isServiceAvailable()) {
        QLOG_DEBUG() << EverythingHelperDetail::kUnavailable;
        return -1;
    }
    engine->setServiceText(text);
    return 1;
}

bool EverythingHelper::refreshIndex(int flag)
{
    EverythingInterface *engine = plugin();
    if (!engine) {
        QLOG_DEBUG() << "Everything dll load fail.";
        return false;
    }
    checkService();
    if (!engine->isServiceAvailable()) {
        QLOG_DEBUG() << EverythingHelperDetail::kUnavailable;
        return false;
    }
    const bool found = engine->finishQuery(flag);
    if (found)
        QLOG_DEBUG() << "找到everything窗口,已发送everything更新缓存索引消息";
    else
        QLOG_DEBUG() << "未找到everything窗口,未发送everything更新缓存索引消息";
    return found;
}

void EverythingHelper::searchStartedSlot()
{
    QLOG_DEBUG() << "EverythingHelper: searchStarted";
    emit searchStarted();
}

void EverythingHelper::searchFinishedSlot(QStringList results)
{
    QLOG_DEBUG() << "searchFinishedSlot:"
                 << " , results.count = " << results.size();
    emit searchFinished(results);
}

void EverythingHelper::searchFinishedExSlot(QList<SearchResult> results)
{
    QLOG_DEBUG() << "============searchFinishedExSlot:"
                 << " results.count " << results.size() << "============";
    qDebug() << "============searchFinishedExSlot:"
             << " results.count " << results.size() << "============";
    for (const SearchResult &result : qAsConst(results))
        QLOG_DEBUG() << result.fullPath;
    emit searchFinishedEx(results);
}

void EverythingHelper::searchCancelledSlot()
{
    QLOG_DEBUG() << "EverythingHelper: searchCancelledSlot ";
    emit searchCancelled();
}

void EverythingHelper::searchProgressSlot(int progress, int total)
{
    QLOG_DEBUG() << "EverythingHelper: searchProgressSlot "
                 << " progress:" << progress << " ,total:" << total;
    emit searchProgress(progress, total);
}

void EverythingHelper::errorSlot(QString message)
{
    QLOG_DEBUG() << "EverythingHelper: errorSlot " << message;
}

void EverythingHelper::statusChangedSlot(QString status)
{
    Q_UNUSED(status);
}
