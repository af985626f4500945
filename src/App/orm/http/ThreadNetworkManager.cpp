#include "orm/http/ThreadNetworkManager.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QThread>
#include <QThreadStorage>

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
    } else {
        QObject::connect(QThread::currentThread(), &QThread::finished, manager.data(), &QObject::deleteLater,
                         Qt::DirectConnection);
    }
    return manager;
}

} // namespace ThreadNetworkManager
