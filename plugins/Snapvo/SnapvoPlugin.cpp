#include "ScreenShotInterface.h"

#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <functional>

namespace {

// A still picture of one monitor, covering it; a left drag marks an area.
class SnapvoOverlay : public QWidget
{
public:
    SnapvoOverlay(QScreen *screen, std::function<void(int)> done)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
          m_done(std::move(done))
    {
        setAttribute(Qt::WA_DeleteOnClose);
        setCursor(Qt::CrossCursor);
        m_picture = screen->grabWindow(0, 0, 0, -1, -1);
        setGeometry(screen->geometry());
        create();
        if (QWindow *window = windowHandle())
            window->setScreen(screen);
    }

    // The marked area of the picture, in its pixels.
    QRect markedPixels() const
    {
        const qreal ratio = m_picture.devicePixelRatio();
        const QRect area(QPoint(qMin(m_from.x(), m_to.x()), qMin(m_from.y(), m_to.y())),
                         QSize(qAbs(m_to.x() - m_from.x()), qAbs(m_to.y() - m_from.y())));
        return QRect(qRound(area.x() * ratio), qRound(area.y() * ratio), qRound(area.width() * ratio),
                     qRound(area.height() * ratio));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.drawPixmap(0, 0, m_picture);
        if (m_marked) {
            painter.setPen(QPen(Qt::red, 1, Qt::DashLine));
            painter.setBrush(Qt::NoBrush);
            // The outline lies outside the area, so the area itself shows unchanged.
            const QRect area(QPoint(qMin(m_from.x(), m_to.x()), qMin(m_from.y(), m_to.y())),
                             QSize(qAbs(m_to.x() - m_from.x()), qAbs(m_to.y() - m_from.y())));
            painter.drawRect(area.adjusted(-1, -1, 0, 0));
        }
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        m_from = m_to = event->pos();
        m_marked = true;
        update();
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!(event->buttons() & Qt::LeftButton))
            return;
        m_to = event->pos();
        update();
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton) {
            m_to = event->pos();
            update();
        }
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape) {
            finishWith(0);
        } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            const QRect pixels = markedPixels();
            if (!m_marked || pixels.isEmpty())
                return;
            QGuiApplication::clipboard()->setImage(m_picture.copy(pixels).toImage(), QClipboard::Clipboard);
            finishWith(8);
        }
    }

    void closeEvent(QCloseEvent *event) override
    {
        QWidget::closeEvent(event);
        finishWith(0);
    }

private:
    void finishWith(int code)
    {
        if (!m_done)
            return;
        auto done = std::move(m_done);
        m_done = nullptr;
        close();
        done(code);
    }

    QPixmap m_picture;
    QPoint m_from;
    QPoint m_to;
    bool m_marked = false;
    std::function<void(int)> m_done;
};

} // namespace

// Captures an area of the monitor under the pointer: Return puts it on the clipboard and
// finishes with 8, Escape (or closing) finishes with 0. The overlay lives on the plug-in
// object's thread (the GUI thread); runCapture may be called from any thread and returns once
// the overlay is up.
class Snapvo : public ScreenShotInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.vexo.kelvarin.plugins.screenshot")
    Q_INTERFACES(ScreenShotInterface)
public:
    void runCapture() override
    {
        const auto type =
            thread() == QThread::currentThread() ? Qt::DirectConnection : Qt::BlockingQueuedConnection;
        QMetaObject::invokeMethod(
            this, [this]() { showOverlay(); }, type);
    }

private:
    void showOverlay()
    {
        if (m_overlay) {
            m_overlay->raise();
            return;
        }
        QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (!screen) {
            emit finish(0);
            return;
        }
        m_overlay = new SnapvoOverlay(screen, [this](int code) { emit finish(code); });
        m_overlay->showFullScreen();
        m_overlay->raise();
        m_overlay->activateWindow();
        m_overlay->setFocus(Qt::OtherFocusReason);
    }

    QPointer<SnapvoOverlay> m_overlay;
};

#include "SnapvoPlugin.moc"
