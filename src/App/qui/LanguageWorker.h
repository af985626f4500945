#pragma once

#include "device/ProductInfo.h"

#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVector>

#include <atomic>
#include <functional>

// One received web-page pack, with the copies of the current device it is stored for.
struct LanguageTask
{
    QString languageCode;
    QString languageName;
    QString md5;
    QString reply; // the whole text of the server's reply
    // Taken on the GUI thread when the pack arrived; a task without them waits for a later one.
    bool hasDevice = false;
    QVector<DeviceTab> tabs;
    QString productName;
    // Hears on the GUI thread whether the pack was stored; a pack dropped by stop hears false.
    std::function<void(bool stored)> done;
};

// Stores received web-page packs into the pages' "lang/local.js" files on a thread of its own,
// one pack at a time in arrival order, and records each in the web-page list file.
class LanguageWorker : public QObject
{
    Q_OBJECT
public:
    // Queues the pack with copies of the current device's tabs and product name (GUI thread),
    // creating the worker when there is none, and asks the worker to run. Returns at once; done
    // hears later, on the GUI thread, whether the pack was stored in every target file.
    static void submit(const QString &languageCode, const QString &languageName, const QString &md5,
                       const QString &reply, std::function<void(bool stored)> done = {});
    // The worker; null before the first pack and after stop.
    static LanguageWorker *instance();
    // Ends the worker: the pack being stored is finished, the queued ones are dropped (their done
    // hears false), and the thread is joined. True when it ended within timeoutMs (or none ran);
    // otherwise a warning is logged and the call still returns only once the thread has ended.
    // A later submit starts a new worker.
    static bool stop(int timeoutMs);

    void addTask(const LanguageTask &task);

    // Stores one language's texts into every given local.js: merged into a file that holds the
    // marker and an object, otherwise written anew with that language alone. A file that cannot
    // be written keeps its content and makes the result false; empty texts write nothing.
    static bool writeLocalJs(const QString &code, const QJsonObject &texts, const QStringList &paths);
    // The object of a local.js content behind its first "var __LOCAL__ ="; false without the
    // marker or with no JSON behind it.
    static bool parseLocalJs(const QByteArray &content, QJsonObject *object);
    // "var __LOCAL__ =", CR LF, the object indented with CR LF line ends, CR LF.
    static QByteArray localJsText(const QJsonObject &object);
    // The local.js files below the page root html that a device's pack goes to, each only when
    // it exists: common, device, device_2_0, then the device's own page folder (from its chosen
    // tab, else its product name) when that is another file. Unsafe folders are refused.
    static QStringList targetFiles(const QString &html, const QVector<DeviceTab> &tabs,
                                   const QString &productName);
    // The "lang" folder of the device's own pages: the chosen tab's first folder for a "./"
    // address, else the product's folder when it exists; empty when there is none or the folder
    // is refused.
    static QString devicePageFolder(const QString &html, const QVector<DeviceTab> &tabs,
                                    const QString &productName);

public slots:
    void processQueue();

private:
    LanguageWorker();
    ~LanguageWorker() override;
    // Stores one task into *stored; false when the run must end (failed reply, no tabs).
    bool store(const LanguageTask &task, bool *stored);
    // Hands the outcome to the task's done on the GUI thread.
    static void report(const LanguageTask &task, bool stored);

    QThread m_thread;
    std::atomic<bool> m_stopping{false};
    QMutex m_mutex;
    QList<LanguageTask> m_queue;
};
