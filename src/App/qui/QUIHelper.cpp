#include "qui/QUIHelper.h"

#include "QsLog.h"
#include "qui/QUIMessageBox.h"
#include "util/AppHelper.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMessageBox>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QUrl>

namespace QUIHelperBox {

QMutex mutex;
QUIHelper::MessageBoxHandler handler;

int logOnly(const QString &text, int type)
{
    QLOG_WARN() << "Message box (type" << type << "):" << qUtf8Printable(text);
    return 0;
}

bool haveWidgets()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}

// Runs the call on the GUI thread; a caller on another thread waits for it. The caller has
// checked that a widget application exists.
template <typename Result> Result onGuiThread(const std::function<Result()> &call)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (QThread::currentThread() == app->thread())
        return call();
    Result result{};
    QMetaObject::invokeMethod(
        app, [&result, &call] { result = call(); }, Qt::BlockingQueuedConnection);
    return result;
}

int runBox(const QString &text, int type)
{
    QUIMessageBox box(QUIHelper::mainWidget());
    box.setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    box.setTextFormat((type & QUIHelper::RichText) ? Qt::RichText : Qt::PlainText);
    box.setMessage(text, type & ~QUIHelper::RichText, 0);
    return box.exec();
}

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
    return QUIHelperBox::logOnly(text, type);
}

int QUIHelper::execMessageBox(const QString &text, int type)
{
    return showMessageBox(text, type);
}

int QUIHelper::askQuestion(const QString &text, Qt::TextFormat format)
{
    return showMessageBox(text, format == Qt::RichText ? (1 | RichText) : 1);
}

QString QUIHelper::forcedStopQuestion(const QString &lead, const QString &detail)
{
    return QStringLiteral("<font color='red'>%1,<br> %2!</font>")
        .arg(lead.toHtmlEscaped(), detail.toHtmlEscaped());
}

int QUIHelper::showMessage(const QString &text, int kind, int type)
{
    switch (kind) {
    case 0:
    case 1:
        return showMessageBox(text, type);
    case 2:
        return askQuestion(text);
    default:
        return 0;
    }
}

bool QUIHelper::showQuestion(const QString &text)
{
    if (!QUIHelperBox::haveWidgets()) {
        QUIHelperBox::logOnly(text, 1);
        return false;
    }
    return QUIHelperBox::onGuiThread<bool>([&text] {
        return QMessageBox::question(nullptr, QStringLiteral("提示"), text,
                                     QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::NoButton) == QMessageBox::Yes;
    });
}

void QUIHelper::openFile(const QString &file, const QString &text)
{
    if (!QFileInfo::exists(file))
        return;
    if (askQuestion(text + QStringLiteral("成功, 确定现在就打开吗?")) == QMessageBox::Yes)
        QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

QUIHelper::MessageBoxHandler QUIHelper::setMessageBoxHandler(MessageBoxHandler handler)
{
    QMutexLocker lock(&QUIHelperBox::mutex);
    std::swap(handler, QUIHelperBox::handler);
    return handler;
}

QUIHelper::MessageBoxHandler QUIHelper::widgetMessageBox()
{
    return [](const QString &text, int type) {
        if (!QUIHelperBox::haveWidgets())
            return QUIHelperBox::logOnly(text, type);
        return QUIHelperBox::onGuiThread<int>([&text, type] { return QUIHelperBox::runBox(text, type); });
    };
}

QWidget *QUIHelper::mainWidget()
{
    // The main window's class is not known here; it is the one top-level WebMainWindow.
    if (!AppHelper::getInstance()->mainWindow() || !QUIHelperBox::haveWidgets())
        return nullptr;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (window->inherits("WebMainWindow"))
            return window;
    }
    return nullptr;
}
