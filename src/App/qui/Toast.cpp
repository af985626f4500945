#include "qui/Toast.h"

#include "QsLog.h"
#include "qui/ToastDlg.h"

#include <QApplication>
#include <QMetaObject>
#include <QThread>
#include <QTimerEvent>

std::atomic<bool> Toast::s_suppressed{false};

namespace {

// Widgets exist only with a widget application, on its thread.
bool onWidgetThread()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

Toast::Toast() = default;

Toast *Toast::instance()
{
    static Toast *toast = [] {
        auto *t = new Toast;
        if (QCoreApplication *app = QCoreApplication::instance()) {
            t->moveToThread(app->thread());
            if (onWidgetThread())
                t->ensureDialog();
            else
                QMetaObject::invokeMethod(
                    t, [t] { t->ensureDialog(); }, Qt::QueuedConnection);
        }
        return t;
    }();
    return toast;
}

QColor Toast::levelColor(int level)
{
    switch (level) {
    case 0:
        return QColor(34, 34, 34, 200);
    case 1:
        return QColor(254, 170, 51, 200);
    default:
        return QColor(255, 81, 81, 200);
    }
}

void Toast::showTip(int level, const QString &text, int durationMs)
{
    if (s_suppressed.load())
        return;
    Toast *toast = instance();
    QMetaObject::invokeMethod(
        toast, [toast, level, text, durationMs] { toast->present(level, text, durationMs); },
        Qt::AutoConnection);
}

void Toast::setSuppressed(bool suppressed)
{
    s_suppressed.store(suppressed);
}

bool Toast::isSuppressed()
{
    return s_suppressed.load();
}

ToastDlg *Toast::ensureDialog()
{
    if (!m_dialog && onWidgetThread())
        m_dialog = new ToastDlg;
    return m_dialog;
}

void Toast::present(int level, const QString &text, int durationMs)
{
    emit tipRequested(level, text, durationMs);
    ToastDlg *dialog = ensureDialog();
    if (!dialog)
        return;
    QPalette palette = dialog->palette();
    palette.setBrush(QPalette::Window, levelColor(level));
    dialog->setPalette(palette);
    dialog->setText(text);
    if (!dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        dialog->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    dialog->show();

    if (m_timerId != 0)
        killTimer(m_timerId);
    // A negative time would arm nothing and leave the tip up for good.
    m_timerId = startTimer(qMax(0, durationMs), Qt::CoarseTimer);
}

void Toast::timerEvent(QTimerEvent *event)
{
    Q_UNUSED(event)
    QLOG_DEBUG() << "Toast::timerEvent. to close toast dialog";
    if (m_timerId != 0)
        killTimer(m_timerId);
    m_timerId = 0;
    if (m_dialog)
        m_dialog->hide();
}
