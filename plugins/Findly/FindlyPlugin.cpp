#include "EverythingInterface.h"
#include "FileIndex.h"

#include <QDateTime>
#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <atomic>
#include <memory>

// File search over the plug-in's own index of the search roots. The service is the indexer: it
// is available once an index has been built; finishQuery re-walks in the background when the
// index is older than the maximum age.
class Findly : public EverythingInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID EverythingInterface_iid)
    Q_INTERFACES(EverythingInterface)
    // Seconds after which finishQuery rebuilds the index.
    Q_PROPERTY(int maxAgeSecs READ maxAgeSecs WRITE setMaxAgeSecs)
    // The most names the index holds.
    Q_PROPERTY(int maxEntries READ maxEntries WRITE setMaxEntries)
public:
    static constexpr qint64 DefaultMaxAgeSecs = 3600;

    int maxAgeSecs() const { return m_maxAgeSecs; }
    void setMaxAgeSecs(int secs)
    {
        if (secs > 0)
            m_maxAgeSecs = secs;
    }
    int maxEntries() const { return m_index.maxEntries(); }
    void setMaxEntries(int count) { m_index.setMaxEntries(count); }

    Findly() { m_index.setRoots({QDir::homePath()}); }

    ~Findly() override
    {
        if (m_worker) {
            m_worker->wait();
            delete m_worker;
        }
    }

    bool loadEngine() override { return true; }

    QList<SearchResult> searchNow(const QString &text) override
    {
        qint64 offset = 0, max = -1;
        bool regex = false;
        {
            QMutexLocker lock(&m_mutex);
            offset = m_offset;
            max = m_maxResults;
            regex = m_regex;
        }
        QString error;
        qint64 total = 0;
        const QList<SearchResult> results =
            m_index.query(FileQuery::parse(text, regex), offset, max, &total, &error);
        QMutexLocker lock(&m_mutex);
        m_resultCount = results.size();
        m_total = total;
        m_lastError = error;
        return results;
    }

    void searchAsync(const QString &text) override
    {
        emit searchStarted();
        const QList<SearchResult> results = searchNow(text);
        QStringList paths;
        for (const SearchResult &result : results)
            paths << result.fullPath;
        emit searchProgress(results.size(), results.size());
        emit searchFinished(paths);
        emit searchFinishedEx(results);
    }

    void cancelSearch() override { emit searchCancelled(); }

    void setServiceText(const QString &text) override { searchAsync(text); }
    void setMatchCase(bool) override {}
    void setMatchWholeWord(bool) override {}
    void setMatchPath(bool) override {}
    void setRegex(bool on) override { setSearchOption(on); }
    void setSortType(int) override {}

    // The search roots, separated by the platform's list separator; empty: none.
    void setSearchPath(const QString &folders) override
    {
        m_index.setRoots(folders.split(QDir::listSeparator(), Qt::SkipEmptyParts));
    }

    int resultCount() override
    {
        QMutexLocker lock(&m_mutex);
        return m_resultCount;
    }
    int totalResults() override
    {
        QMutexLocker lock(&m_mutex);
        return int(qMin<qint64>(m_total, INT_MAX));
    }
    bool isSearching() override { return false; }
    QString engineVersion() override { return QStringLiteral("1.0"); }

    void setSearchOption(bool regex) override
    {
        QMutexLocker lock(&m_mutex);
        m_regex = regex;
    }
    void setMaxResults(int count) override
    {
        QMutexLocker lock(&m_mutex);
        m_maxResults = count;
    }
    void setOffset(int offset) override
    {
        QMutexLocker lock(&m_mutex);
        m_offset = offset;
    }
    QString lastError() override
    {
        QMutexLocker lock(&m_mutex);
        return m_lastError;
    }

    bool isServiceAvailable() override { return !m_index.roots().isEmpty() && m_index.isBuilt(); }
    QString serviceText() override
    {
        return m_index.isBuilt() ? QStringLiteral("ready") : QStringLiteral("indexing");
    }

    // Starts the indexer when the index is missing or older than the maximum age (flag > 0: that
    // many seconds instead; flag < 0: now). True when the indexer has roots to walk.
    bool finishQuery(int flag) override
    {
        if (m_index.roots().isEmpty())
            return false;
        const qint64 maxAge = flag > 0 ? flag : (flag < 0 ? -1 : qint64(m_maxAgeSecs.load()));
        const QDateTime builtAt = m_index.builtAt();
        const bool stale =
            !builtAt.isValid() || maxAge < 0 || builtAt.secsTo(QDateTime::currentDateTimeUtc()) >= maxAge;
        if (stale)
            startIndexer();
        return true;
    }

private:
    void startIndexer()
    {
        QMutexLocker lock(&m_mutex);
        if (m_indexing)
            return;
        if (m_worker) {
            m_worker->wait();
            delete m_worker;
        }
        m_indexing = true;
        m_worker = QThread::create([this] {
            const int count = m_index.build();
            {
                QMutexLocker lock(&m_mutex);
                m_indexing = false;
            }
            emit statusChanged(QStringLiteral("indexed %1").arg(count));
        });
        m_worker->start(QThread::LowPriority);
    }

    FileIndex m_index;
    std::atomic_int m_maxAgeSecs{int(DefaultMaxAgeSecs)};
    QMutex m_mutex;
    qint64 m_offset = 0;
    qint64 m_maxResults = -1;
    bool m_regex = false;
    int m_resultCount = 0;
    qint64 m_total = 0;
    QString m_lastError;
    bool m_indexing = false;
    QThread *m_worker = nullptr;
};

#include "FindlyPlugin.moc"
