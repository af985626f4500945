#include "X11ClipboardFetches.h"

#include <QCoreApplication>
#include <QPointer>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

X11ClipboardFetches *X11ClipboardFetches::instance()
{
    static QPointer<X11ClipboardFetches> fetches;
    if (!fetches && QCoreApplication::instance())
        fetches = new X11ClipboardFetches;
    return fetches;
}

X11ClipboardFetches::X11ClipboardFetches() : QObject(QCoreApplication::instance())
{
    // Atoms are the server's: any connection names them.
    if (Display *display = XOpenDisplay(nullptr)) {
        m_clipboard = unsigned(XInternAtom(display, "CLIPBOARD", False));
        m_targets = unsigned(XInternAtom(display, "TARGETS", False));
        m_timestamp = unsigned(XInternAtom(display, "TIMESTAMP", False));
        m_multiple = unsigned(XInternAtom(display, "MULTIPLE", False));
        XCloseDisplay(display);
    }
    QCoreApplication::instance()->installNativeEventFilter(this);
}

bool X11ClipboardFetches::nativeEventFilter(const QByteArray &eventType, void *message, long *)
{
    if (!m_clipboard || eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7f) != XCB_SELECTION_REQUEST)
        return false;
    const auto *request = static_cast<const xcb_selection_request_event_t *>(message);
    if (request->selection == m_clipboard && request->target != m_targets && request->target != m_timestamp &&
        request->target != m_multiple)
        emit fetched();
    return false;
}
