#include "FloatingDesktop.h"

#include "XDisplayTools.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace KelvarinTest {

namespace {

// A connection of the fixture's own to the display, for reading the managers' marks.
class Connection
{
public:
    explicit Connection(const QString &display) : m_display(XOpenDisplay(display.toLocal8Bit().constData()))
    {}
    ~Connection()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // The window the manager names on the root window (_NET_SUPPORTING_WM_CHECK) exists.
    bool windowManagerRunning() const
    {
        if (!m_display)
            return false;
        const Atom check = XInternAtom(m_display, "_NET_SUPPORTING_WM_CHECK", False);
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char *data = nullptr;
        const int status = XGetWindowProperty(m_display, DefaultRootWindow(m_display), check, 0, 1, False,
                                              XA_WINDOW, &type, &format, &count, &after, &data);
        Window window = None;
        if (status == Success && data && count == 1 && format == 32)
            window = *reinterpret_cast<Window *>(data);
        if (data)
            XFree(data);
        if (window == None)
            return false;
        XWindowAttributes attributes;
        return XGetWindowAttributes(m_display, window, &attributes) != 0;
    }

    // The window manager answers from its event loop: it has set _NET_FRAME_EXTENTS on an
    // unmapped window of this connection in reply to _NET_REQUEST_FRAME_EXTENTS. openbox names
    // itself on the root window before it has adopted the windows already there, and drops a
    // window mapped in that gap; its answer comes only after that. Nothing is mapped, so the
    // handshake moves no focus and places no window. Asks again every 250 ms, since a request
    // sent before the manager selected the root window's events is lost.
    bool windowManagerAnswers()
    {
        if (!m_display)
            return false;
        if (m_asking == None)
            m_asking = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
        else if (hasProperty(m_asking, "_NET_FRAME_EXTENTS"))
            return true;
        if (m_asked.isValid() && m_asked.elapsed() < 250)
            return false;
        XEvent request = {};
        request.xclient.type = ClientMessage;
        request.xclient.window = m_asking;
        request.xclient.message_type = XInternAtom(m_display, "_NET_REQUEST_FRAME_EXTENTS", False);
        request.xclient.format = 32;
        XSendEvent(m_display, DefaultRootWindow(m_display), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &request);
        XFlush(m_display);
        m_asked.start();
        return false;
    }

    // The window has the property.
    bool hasProperty(Window window, const char *name) const
    {
        if (!m_display)
            return false;
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char *data = nullptr;
        const int status = XGetWindowProperty(m_display, window, XInternAtom(m_display, name, False), 0, 1,
                                              False, AnyPropertyType, &type, &format, &count, &after, &data);
        if (data)
            XFree(data);
        return status == Success && type != None;
    }

    // The window's top-left corner in root coordinates.
    QPoint position(Window window) const
    {
        int x = 0;
        int y = 0;
        Window child = None;
        if (!m_display ||
            !XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), 0, 0, &x, &y, &child))
            return QPoint(-1, -1);
        return QPoint(x, y);
    }

    // Someone owns the compositing manager selection of screen 0.
    bool compositorRunning() const
    {
        if (!m_display)
            return false;
        const Atom selection = XInternAtom(m_display, "_NET_WM_CM_S0", False);
        return XGetSelectionOwner(m_display, selection) != None;
    }

private:
    Display *m_display;
    Window m_asking = None;
    QElapsedTimer m_asked;
};

bool startProgram(std::unique_ptr<QProcess> &process, const QString &program, const QStringList &arguments,
                  const QString &display)
{
    process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.remove(QStringLiteral("SESSION_MANAGER"));
    process->setProcessEnvironment(environment);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start(program, arguments);
    if (process->waitForStarted(10000))
        return true;
    process.reset();
    return false;
}

void stopProgram(std::unique_ptr<QProcess> &process)
{
    if (!process)
        return;
    process->terminate();
    if (!process->waitForFinished(10000)) {
        process->kill();
        process->waitForFinished(10000);
    }
    process.reset();
}

} // namespace

FloatingDesktop::FloatingDesktop()
    : m_server(
          new XServer(QStringLiteral("Xvfb"),
                      {QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1920x1080x24"),
                       QStringLiteral("+extension"), QStringLiteral("RANDR"), QStringLiteral("+extension"),
                       QStringLiteral("XTEST"), QStringLiteral("+extension"), QStringLiteral("Composite")}))
{}

FloatingDesktop::~FloatingDesktop()
{
    stopProgram(m_xcompmgr);
    stopProgram(m_openbox);
    m_server.reset();
}

bool FloatingDesktop::makeCurrent() const
{
    if (!isRunning())
        return false;
    qputenv("DISPLAY", display().toLocal8Bit());
    return true;
}

bool FloatingDesktop::windowManagerAvailable()
{
    return !QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty();
}

bool FloatingDesktop::compositorAvailable()
{
    return !QStandardPaths::findExecutable(QStringLiteral("xcompmgr")).isEmpty();
}

bool FloatingDesktop::setWindowManager(bool on)
{
    if (!isRunning())
        return false;
    Connection connection(display());
    if (!on) {
        stopProgram(m_openbox);
        return QTest::qWaitFor([&connection] { return !connection.windowManagerRunning(); }, 10000);
    }
    if (!m_openbox &&
        !startProgram(m_openbox, QStringLiteral("openbox"), {QStringLiteral("--sm-disable")}, display()))
        return false;
    return QTest::qWaitFor([&connection] { return connection.windowManagerAnswers(); }, 20000);
}

bool FloatingDesktop::setCompositor(bool on)
{
    if (!isRunning())
        return false;
    const Connection connection(display());
    if (!on) {
        stopProgram(m_xcompmgr);
        return QTest::qWaitFor([&connection] { return !connection.compositorRunning(); }, 10000);
    }
    if (!m_xcompmgr && !startProgram(m_xcompmgr, QStringLiteral("xcompmgr"), {}, display()))
        return false;
    return QTest::qWaitFor([&connection] { return connection.compositorRunning(); }, 20000);
}

bool FloatingDesktop::waitUntilWithdrawn(quint64 window) const
{
    if (!isRunning())
        return false;
    const Connection connection(display());
    return QTest::qWaitFor([&] { return !connection.hasProperty(Window(window), "WM_STATE"); }, 10000);
}

QPoint FloatingDesktop::windowPosition(quint64 window) const
{
    if (!isRunning())
        return QPoint(-1, -1);
    return Connection(display()).position(Window(window));
}

PeerEditor::PeerEditor(const QString &colour, Screen screen) : m_colour(colour), m_screen(screen) {}

PeerEditor::~PeerEditor()
{
    if (!m_process)
        return;
    m_process->write("quit\n");
    m_process->closeWriteChannel();
    if (!m_process->waitForFinished(10000)) {
        m_process->kill();
        m_process->waitForFinished(10000);
    }
    // The display takes an ended client's windows down once it has read the end of its
    // connection. The next peer's window gets the same id: it starts once this one is gone, so
    // that a window manager never takes the new window for the old one.
    if (!m_windowId.isEmpty() &&
        !QTest::qWaitFor(
            [this] {
                QProcess info;
                info.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), m_windowId});
                return info.waitForFinished(5000) && info.exitCode() != 0;
            },
            10000))
        qWarning("peer editor: window %s still there after its program ended", qPrintable(m_windowId));
}

bool PeerEditor::start()
{
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments;
    if (!m_colour.isEmpty())
        arguments << QStringLiteral("--colour") << m_colour;
    if (m_screen == Screen::Covering)
        arguments << QStringLiteral("--covering");
    m_process->start(QCoreApplication::applicationDirPath() + QStringLiteral("/peer_editor"), arguments);
    if (!m_process->waitForStarted(10000)) {
        qWarning("peer editor: did not start");
        return false;
    }
    if (!QTest::qWaitFor(
            [this] {
                readLines();
                return !m_windowId.isEmpty() || m_process->state() == QProcess::NotRunning;
            },
            30000) ||
        m_windowId.isEmpty()) {
        qWarning("peer editor: no window reported");
        return false;
    }
    if (!QTest::qWaitFor(
            [this] {
                return XDisplayTools::xdotoolOutput({QStringLiteral("search"),
                                                     QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                                     QString::number(m_process->processId())})
                    .contains(m_windowId);
            },
            20000)) {
        qWarning("peer editor: window %s not viewable", qPrintable(m_windowId));
        return false;
    }
    if (!focus()) {
        qWarning("peer editor: window %s did not take the focus (focus on %s)", qPrintable(m_windowId),
                 qPrintable(XDisplayTools::xdotoolOutput({QStringLiteral("getwindowfocus")})));
        return false;
    }
    return true;
}

bool PeerEditor::focus()
{
    if (!XDisplayTools::xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), m_windowId}))
        return false;
    return QTest::qWaitFor(
        [this] { return XDisplayTools::xdotoolOutput({QStringLiteral("getwindowfocus")}) == m_windowId; },
        10000);
}

void PeerEditor::readLines()
{
    if (!m_process)
        return;
    m_buffer += m_process->readAllStandardOutput();
    int end = 0;
    while ((end = m_buffer.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(m_buffer.left(end));
        m_buffer.remove(0, end + 1);
        if (line.startsWith(QLatin1String("ready ")))
            m_windowId = line.mid(6);
        else if (line.startsWith(QLatin1String("key ")))
            m_typed += line.mid(4);
        else if (line.startsWith(QLatin1String("press ")))
            m_presses << line.mid(6);
        else if (line.startsWith(QLatin1String("text ")) || line == QLatin1String("text"))
            m_text = line.mid(5);
        else if (line == QLatin1String("busy"))
            ++m_blocks;
    }
}

QString PeerEditor::typed()
{
    readLines();
    return m_typed;
}

QStringList PeerEditor::presses()
{
    readLines();
    return m_presses;
}

QString PeerEditor::text()
{
    readLines();
    return m_text;
}

bool PeerEditor::block(int milliseconds)
{
    if (!m_process)
        return false;
    const int blocks = m_blocks;
    m_process->write(QStringLiteral("busy %1\n").arg(milliseconds).toUtf8());
    return QTest::qWaitFor(
        [this, blocks] {
            readLines();
            return m_blocks > blocks;
        },
        10000);
}

bool PeerEditor::waitForTyped(const QString &text, int timeoutMs)
{
    return QTest::qWaitFor([this, &text] { return typed().endsWith(text); }, timeoutMs);
}

} // namespace KelvarinTest
