#include "qui/Toast.h"

#include <QCoreApplication>
#include <QMetaObject>

std::atomic<bool> Toast::s_suppressed{false};

Toast *Toast::instance()
{
    static Toast *toast = [] {
        auto *t = new Toast;
        if (QCoreApplication *app = QCoreApplication::instance())
            t->moveToThread(app->thread());
        return t;
    }();
    return toast;
}

void Toast::showTip(int level, const QString &text, int durationMs)
{
    if (s_suppressed.load())
        return;
    Toast *toast = instance();
    QMetaObject::invokeMethod(
        toast, [toast, level, text, durationMs] { emit toast->tipRequested(level, text, durationMs); },
        Qt::QueuedConnection);
}

void Toast::setSuppressed(bool suppressed)
{
    s_suppressed.store(suppressed);
}

bool Toast::isSuppressed()
{
    return s_suppressed.load();
}
