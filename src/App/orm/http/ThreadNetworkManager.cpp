#include "orm/http/ThreadNetworkManager.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QThread>
#include <QThreadStorage>

namespace {

QPointer<QNetworkAccessManager> &applicationManager()
{
    static QPointer<QNetworkAccessManager> manager;
    return manager;
}

// Runs first in the application object's destructor. The manager's network thread ends while
// the application object still exists: ended later, as one of its children, the thread may still
// deliver an event while the application object goes, and crash there.
void deleteApplicationManager()
{
    delete applicationManager().data();
}

} // namespace

namespace ThreadNetworkManager {

QNetworkAccessManager *current()
{
    static QThreadStorage<QPointer<QNetworkAccessManager>> managers;
    QPointer<QNetworkAccessManager> &manager = managers.localData();
    if (manager)
        return manager;
    manager = new QNetworkAccessManager;
    QCoreApplication *app = QCoreApplication::instance();
    if (app && app->thread() == QThread::currentThread()) {
        manager->setParent(app);
        applicationManager() = manager;
        qAddPostRoutine(deleteApplicationManager);
    } else {
        QObject::connect(QThread::currentThread(), &QThread::finished, manager.data(), &QObject::deleteLater,
                         Qt::DirectConnection);
    }
    return manager;
}

} // namespace ThreadNetworkManager
