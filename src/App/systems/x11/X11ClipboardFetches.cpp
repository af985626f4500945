#include "X11ClipboardFetches.h"

#include <QCoreApplication>
#include <QPointer>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <cstdlib>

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

quint32 X11ClipboardFetches::focusedWindow()
{
    // A connection of its own, kept for the process: asked once per paste into another program.
    static xcb_connection_t *connection = [] {
        xcb_connection_t *made = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(made)) {
            xcb_disconnect(made);
            return static_cast<xcb_connection_t *>(nullptr);
        }
        return made;
    }();
    if (!connection)
        return 0;
    xcb_get_input_focus_reply_t *reply =
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    if (!reply)
        return 0;
    const xcb_window_t focus = reply->focus;
    free(reply);
    return focus == XCB_NONE || focus == XCB_INPUT_FOCUS_POINTER_ROOT ? 0 : quint32(focus);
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
