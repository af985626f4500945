#include "systems/x11/X11DesktopWindows.h"

#include <QByteArray>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace X11DesktopWindowsXcb {

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T> Reply<T> wrap(T *reply)
{
    return Reply<T>(reply, &std::free);
}

// One connection to the display for the length of a call.
class Connection
{
public:
    Connection()
    {
        int screenNumber = 0;
        m_connection = xcb_connect(nullptr, &screenNumber);
        m_screenNumber = screenNumber;
        if (xcb_connection_has_error(m_connection))
            return;
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        for (int i = 0; it.rem && i < screenNumber; ++i)
            xcb_screen_next(&it);
        if (it.rem)
            m_root = it.data->root;
    }
    ~Connection() { xcb_disconnect(m_connection); }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    bool isOpen() const { return m_root != XCB_WINDOW_NONE; }
    xcb_window_t root() const { return m_root; }
    int screenNumber() const { return m_screenNumber; }

    xcb_atom_t atom(const char *name)
    {
        auto reply = wrap(xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 1, static_cast<uint16_t>(strlen(name)), name),
            nullptr));
        return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    }

    // The 32-bit values of a property; empty when it is missing or of another type.
    QVector<uint32_t> cardinals(xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
    {
        QVector<uint32_t> values;
        if (property == XCB_ATOM_NONE)
            return values;
        auto reply = wrap(xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, property, type, 0, 4096), nullptr));
        if (!reply || reply->type != type || reply->format != 32)
            return values;
        const auto *data = static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
        const int count = xcb_get_property_value_length(reply.get()) / 4;
        values.reserve(count);
        for (int i = 0; i < count; ++i)
            values << data[i];
        return values;
    }

    QVector<xcb_window_t> children(xcb_window_t window, xcb_window_t *parent = nullptr)
    {
        QVector<xcb_window_t> result;
        auto reply = wrap(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr));
        if (!reply)
            return result;
        if (parent)
            *parent = reply->parent;
        const xcb_window_t *list = xcb_query_tree_children(reply.get());
        const int count = xcb_query_tree_children_length(reply.get());
        for (int i = 0; i < count; ++i)
            result << list[i];
        return result;
    }

    xcb_window_t inputFocus()
    {
        auto reply =
            wrap(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        return reply ? reply->focus : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
    }

    xcb_connection_t *raw() const { return m_connection; }

private:
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    int m_screenNumber = 0;
};

} // namespace X11DesktopWindowsXcb

using X11DesktopWindowsXcb::Connection;

QVector<IDesktopWindows::WindowId> X11DesktopWindows::topLevelWindowsOf(qint64 pid)
{
    QVector<WindowId> result;
    Connection x;
    if (!x.isOpen())
        return result;

    // The window manager's list of client windows; without a window manager the
    // root's children are the top-level windows.
    QVector<uint32_t> candidates = x.cardinals(x.root(), x.atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
    if (candidates.isEmpty()) {
        const QVector<xcb_window_t> children = x.children(x.root());
        candidates = QVector<uint32_t>(children.begin(), children.end());
    }
    const xcb_atom_t pidAtom = x.atom("_NET_WM_PID");
    for (const uint32_t window : qAsConst(candidates)) {
        const QVector<uint32_t> owner = x.cardinals(window, pidAtom, XCB_ATOM_CARDINAL);
        if (!owner.isEmpty() && static_cast<qint64>(owner.first()) == pid)
            result << window;
    }
    return result;
}

IDesktopWindows::WindowId X11DesktopWindows::foregroundWindow()
{
    Connection x;
    if (!x.isOpen())
        return 0;

    const QVector<uint32_t> active = x.cardinals(x.root(), x.atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    if (!active.isEmpty() && active.first() != XCB_WINDOW_NONE)
        return active.first();

    // No window manager says which window is active: the top-level window that
    // holds the input focus.
    xcb_window_t window = x.inputFocus();
    if (window == XCB_WINDOW_NONE || window == XCB_INPUT_FOCUS_POINTER_ROOT || window == x.root())
        return 0;
    for (int depth = 0; depth < 64; ++depth) {
        xcb_window_t parent = XCB_WINDOW_NONE;
        x.children(window, &parent);
        if (parent == XCB_WINDOW_NONE)
            return 0;
        if (parent == x.root())
            return window;
        window = parent;
    }
    return 0;
}

bool X11DesktopWindows::activateWindow(WindowId window)
{
    Connection x;
    if (!x.isOpen() || window == 0)
        return false;
    const auto id = static_cast<xcb_window_t>(window);
    xcb_connection_t *c = x.raw();
    const xcb_atom_t activeAtom = x.atom("_NET_ACTIVE_WINDOW");
    // A window manager that publishes the active window takes activation requests.
    const QVector<uint32_t> checks =
        x.cardinals(x.root(), x.atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW);
    if (!checks.isEmpty() && checks.first() != XCB_WINDOW_NONE && activeAtom != XCB_ATOM_NONE) {
        xcb_client_message_event_t message;
        std::memset(&message, 0, sizeof message);
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = id;
        message.type = activeAtom;
        message.data.data32[0] = 2; // source: a pager (user action)
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(c, 0, x.root(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&message));
        xcb_flush(c);
        return true;
    }
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c, id, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    auto cookie = xcb_set_input_focus_checked(c, XCB_INPUT_FOCUS_PARENT, id, XCB_CURRENT_TIME);
    std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(xcb_request_check(c, cookie),
                                                                     &std::free);
    if (error)
        return false;
    return x.inputFocus() == id;
}

bool X11DesktopWindows::hasCompositor()
{
    Connection x;
    if (!x.isOpen())
        return false;
    // A compositing manager owns the selection _NET_WM_CM_S<screen number>.
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(x.screenNumber());
    const xcb_atom_t selection = x.atom(name.constData());
    if (selection == XCB_ATOM_NONE)
        return false;
    auto reply = X11DesktopWindowsXcb::wrap(
        xcb_get_selection_owner_reply(x.raw(), xcb_get_selection_owner(x.raw(), selection), nullptr));
    return reply && reply->owner != XCB_WINDOW_NONE;
}
