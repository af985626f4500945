#include "qui/QUIHelper.h"

#include "QsLog.h"

#include <QMutex>

namespace QUIHelperBox {

QMutex mutex;
QUIHelper::MessageBoxHandler handler;

} // namespace QUIHelperBox

int QUIHelper::showMessageBox(const QString &text, int type)
{
    MessageBoxHandler handler;
    {
        QMutexLocker lock(&QUIHelperBox::mutex);
        handler = QUIHelperBox::handler;
    }
    if (handler)
        return handler(text, type);
    QLOG_WARN() << "Message box (type" << type << "):" << qUtf8Printable(text);
    return 0;
}

QUIHelper::MessageBoxHandler QUIHelper::setMessageBoxHandler(MessageBoxHandler handler)
{
    QMutexLocker lock(&QUIHelperBox::mutex);
    std::swap(handler, QUIHelperBox::handler);
    return handler;
}
