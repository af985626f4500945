#pragma once

#include "logic/businessLogic/cefProxy/RestfulResult.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class QThreadPool;

// The kind of a bridge method: reached by a page's method call with positional arguments, or by
// a query (method path with query items) of a page or of the REST server.
namespace DistributorKind {
enum Kind : int
{
    Method = 0,
    Query = 1
};
} // namespace DistributorKind

// A bridge method: positional arguments (always null from the dispatchers) and the query items,
// each a QString in a QVariant; the map is the caller's own copy for this call.
using DistributorHandler = std::function<RestfulResult(QList<QVariant> *, QMap<QString, QVariant> *)>;

// One registered method. Entries never change after registration.
struct DistributorEntry
{
    int kind = DistributorKind::Query;
    QString name;        // trimmed
    QString description; // as given
    DistributorHandler handler;
    // true: dispatchers run the handler on the GUI thread; false: on the bridge's worker pool.
    bool synchronous = false;
};

// Shared with the jobs that run an entry, so that clear() never frees an entry in use.
using DistributorEntryPtr = std::shared_ptr<const DistributorEntry>;
// (kind, name): kind first, then the name by code units.
using DistributorKey = QPair<int, QString>;
using DistributorRegistry = QMap<DistributorKey, DistributorEntryPtr>;

// The process-wide registry of bridge methods. Handlers register during static initialisation;
// the page dispatcher (GUI thread), the REST server (its own thread) and the method list read it;
// the quit sequence empties it. Every member is thread-safe.
class IDistributor
{
public:
    // Most handlers that run at once on the worker pool; further calls wait their turn.
    static constexpr int workerLimit = 8;

    static IDistributor *instance();

    // Enters a method of kind Query under its trimmed name. A name already taken logs
    // "Method is duplicated - <name>" at FATAL level and the first entry stays.
    void registerMethod(const QString &name, const QString &description, DistributorHandler handler,
                        bool synchronous);
    // The entry of (kind, trimmed name), or null.
    DistributorEntryPtr find(int kind, const QString &name) const;
    // A snapshot of the registry in key order.
    DistributorRegistry registry() const;
    // Drops every entry; jobs still running keep theirs until they end.
    void clear();

    // Runs the handler with a null argument list and the items. A handler that throws leaves
    // the default result (code -1, "未知") and logs "Exception Happen!!" at FATAL level.
    // threw, when given, tells whether the handler threw.
    static RestfulResult run(const DistributorEntry &entry, QMap<QString, QVariant> items,
                             bool *threw = nullptr);

    // How both dispatchers run an entry: a synchronous one on the GUI thread (at once when called
    // there), the others on the worker pool. done gets the result once, on the thread that ran
    // the handler.
    static void dispatch(DistributorEntryPtr entry, QMap<QString, QVariant> items,
                         std::function<void(const RestfulResult &)> done);
    // dispatch, telling done whether the handler threw.
    static void dispatchReporting(DistributorEntryPtr entry, QMap<QString, QVariant> items,
                                  std::function<void(const RestfulResult &, bool threw)> done);
    // The bounded pool of the asynchronous methods. It is never destroyed and its idle threads
    // stay until the program ends; at exit the program waits for the jobs dispatch handed to it.
    static QThreadPool *workerPool();
    // Called by a handler: the action runs on the handler's thread once the dispatcher has handed
    // the result to its caller (after done). A handler run by run() alone keeps its actions
    // until runAfterAnswer on the same thread.
    static void afterAnswer(std::function<void()> action);
    static void runAfterAnswer();
    // A query text read as a truth value: false when empty, "0" or "false" in any letter case.
    static bool truth(const QVariant &value);

private:
    IDistributor() = default;
};
