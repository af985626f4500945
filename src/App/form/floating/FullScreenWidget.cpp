#include "form/floating/FullScreenWidget.h"

#include "QsLog.h"
#include "config/PointerSetting.h"
#include "device/DeviceContext.h"
#include "device/DeviceTexts.h"
#include "form/floating/FloatingLayer.h"
#include "form/floating/Magnifier.h"
#include "systems/IDesktopWindows.h"
#include "util/AppHelper.h"

#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QMutexLocker>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QTimer>

#include <algorithm>

FullScreenWidget::FullScreenWidget(QWidget *parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput),
      m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("Widget"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    new FloatingLayer(this, FloatingLayer::Placement::Owner);
    setStyleSheet(QStringLiteral("#Widget{background-color: rgba(0, 0, 0, 255);}"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
    m_timer->setInterval(TickMs);
    connect(m_timer, &QTimer::timeout, this, &FullScreenWidget::onTick);
}

FullScreenWidget::~FullScreenWidget()
{
    delete m_lens;
    delete m_screenImage;
    delete m_spotlight;
}

const QStringList &FullScreenWidget::gears(int function)
{
    static const QStringList spotlight{QStringLiteral("100"), QStringLiteral("200"), QStringLiteral("300")};
    static const QStringList magnifier{QStringLiteral("300*200"), QStringLiteral("400*266"),
                                       QStringLiteral("600*400")};
    static const QStringList cursor{QStringLiteral("25"), QStringLiteral("50"), QStringLiteral("100")};
    static const QStringList none;
    switch (function) {
    case Spotlight:
        return spotlight;
    case Magnifier:
        return magnifier;
    case DigitalLight:
        return cursor;
    default:
        return none;
    }
}

void FullScreenWidget::fillSpotlight(QImage *layer, const QPoint &centre, int radius)
{
    layer->fill(QColor(0, 0, 0, 150));
    QPainter painter(layer);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawEllipse(QPointF(centre), radius, radius);
}

PointerSetting *FullScreenWidget::settings()
{
    if (auto *pointer = dynamic_cast<PointerSetting *>(context() ? context()->setting : nullptr))
        return pointer;
    if (!m_defaults) {
        QLOG_WARN() << "The overlay's device has no pointer settings; the defaults are used";
        m_defaults.reset(new PointerSetting());
    }
    return m_defaults.get();
}

int FullScreenWidget::boundedRadius(int value, const QScreen *screen)
{
    const QSize size = screen ? screen->geometry().size() : QSize();
    const int most = std::max(0, std::min(size.width(), size.height()) / 2);
    const double length = double(value) * m_sizeFactor;
    if (length > most && value != m_reportedRadius) {
        m_reportedRadius = value;
        QLOG_WARN() << "Radius" << value << "is larger than the screen allows;" << most << "is used";
    }
    return length > 0 ? static_cast<int>(std::min(length, double(most))) : 0;
}

void FullScreenWidget::startFunction(int function)
{
    if (function != Spotlight && function != Magnifier && function != DigitalLight) {
        QLOG_WARN() << "Overlay function" << function << "does not exist; ignored";
        return;
    }
    if (!m_lens)
        m_lens = new ::Magnifier();
    m_function = function;
    QLOG_TRACE() << "启动功能: " << TUI::actionName(0, function);
    m_masked = !IDesktopWindows::instance()->hasCompositor();
    m_lens->setMasked(m_masked);
    m_maskedLens = QRect();
    if (!m_masked)
        clearMask();
    applyFunction(function);
    m_timer->start(TickMs);
}

void FullScreenWidget::applyFunction(int function)
{
    PointerSetting *setting = settings();
    QMutexLocker lock(&setting->lock());
    if (function == DigitalLight) {
        m_lens->setMode(2);
        m_lens->setZoom(1.0);
        const QScreen *screen = AppHelper::getCurrentScreen();
        const int radius =
            boundedRadius(setting->mKey_cursorRadius, screen ? screen : QGuiApplication::primaryScreen());
        m_lens->setRadius(radius);
        QLOG_DEBUG() << "color:" << setting->mKey_cursorColor;
        m_lens->setColor(setting->mKey_cursorColor);
        m_lens->setWindowSize(2 * radius, 2 * radius);
        setWindowTitle(TUI::tr("光标"));
        m_lens->followCursor(QCursor::pos());
        m_lens->show();
        updateMask();
        QLOG_TRACE() << "完成电子光标的设置... ";
    } else if (function == Magnifier) {
        // The lens is at most as large as the screen it starts on.
        const QSize size = parseSizeText(setting->mKey_magnifierSize);
        const QScreen *screen = AppHelper::getCurrentScreen();
        const QSize bound = screen ? screen->geometry().size() : QSize(size.width(), size.height());
        const auto bounded = [this](int value, int most) {
            const double length = value * m_sizeFactor;
            return length > 0 ? static_cast<int>(std::min(length, double(std::max(most, 0)))) : 0;
        };
        const int width = bounded(size.width(), bound.width());
        const int height = bounded(size.height(), bound.height());
        m_lens->setMode(1);
        m_lens->setZoom(setting->mKey_magnifierRatio);
        m_lens->setLensSize(width, height);
        m_lens->setWindowSize(width, height);
        QLOG_DEBUG() << "mKey_magnifierSize:" << setting->mKey_magnifierSize
                     << ", sizeFactor:" << QString::number(m_sizeFactor, 'g', 6);
        setWindowTitle(TUI::tr("放大镜"));
        takeSnapshot();
        m_lens->followCursor(QCursor::pos());
        m_lens->show();
        updateMask();
        QLOG_TRACE() << "完成放大镜的设置... ";
    } else if (function == Spotlight) {
        setWindowTitle(TUI::tr("聚光灯"));
        QLOG_TRACE() << "完成聚光灯的设置... ";
        m_screen = AppHelper::getCurrentScreen();
        lock.unlock();
        if (updateSpotlight(QCursor::pos())) {
            update();
            raise();
        }
    }
}

void FullScreenWidget::adjustLevel(bool up)
{
    const QStringList &list = gears(m_function);
    if (list.isEmpty())
        return;
    PointerSetting *setting = settings();
    QMutexLocker lock(&setting->lock());
    const bool numbers = m_function != Magnifier;
    const int number = m_function == Spotlight ? setting->mKey_spotLightRadius : setting->mKey_cursorRadius;
    const QString current = numbers ? QString::number(number) : setting->mKey_magnifierSize;
    int index = -1;
    for (int i = 0; i < list.size() && index < 0; ++i) {
        if (numbers ? list.at(i).toInt() == number : list.at(i) == current)
            index = i;
    }
    if (index < 0)
        QLOG_WARN() << "调节档位时没有找到对应的档位: " << current;
    const int next = index + (up ? 1 : -1);
    if (next < 0 || next >= list.size())
        return;
    const QString &gear = list.at(next);
    switch (m_function) {
    case DigitalLight:
        setting->mKey_cursorRadius = gear.toInt();
        QLOG_TRACE() << "完成电子光标的设置...: " << gear;
        break;
    case Magnifier:
        setting->mKey_magnifierSize = gear;
        QLOG_TRACE() << "完成放大镜的设置...: " << gear;
        break;
    default:
        setting->mKey_spotLightRadius = gear.toInt();
        QLOG_TRACE() << "完成聚光灯的设置...: " << gear;
        break;
    }
}

void FullScreenWidget::levelUp()
{
    if (m_function == None)
        return;
    adjustLevel(true);
    applyFunction(m_function);
}

void FullScreenWidget::levelDown()
{
    if (m_function == None)
        return;
    adjustLevel(false);
    applyFunction(m_function);
}

void FullScreenWidget::onTick()
{
    const QPoint pos = QCursor::pos();
    switch (m_function) {
    case Spotlight:
        if (updateSpotlight(pos)) {
            update();
            raise();
        }
        break;
    case Magnifier:
        takeSnapshot();
        m_lens->followCursor(pos);
        m_lens->raise();
        updateMask();
        break;
    case DigitalLight:
        m_lens->followCursor(pos);
        m_lens->raise();
        updateMask();
        break;
    default:
        break;
    }
}

void FullScreenWidget::takeSnapshot()
{
    QScreen *screen = AppHelper::getCurrentScreen();
    // A cached screen that went away reads as null here, so the next screen is taken anew.
    if (!screen || (screen == m_screen && m_screenImage))
        return;
    m_screen = screen;
    const QRect geometry = screen->geometry();
    QImage image = AppHelper::grabScreenImage(0, 0, 0, -1, -1);
    if (image.size() != geometry.size())
        image = image.scaledToWidth(geometry.width(), Qt::SmoothTransformation);
    delete m_screenImage;
    m_screenImage = new QImage(image);
    setFixedSize(geometry.size());
    move(geometry.topLeft());
    m_lens->setScreen(geometry, image);
}

bool FullScreenWidget::updateSpotlight(const QPoint &pos)
{
    // A layer whose screen went away is rebuilt even with the cursor at rest.
    const bool screenGone = m_spotlight && !m_screen;
    if (pos == m_lastPos && !screenGone)
        return false;
    m_spotlightReady = false;
    m_lastPos = pos;
    QScreen *screen = AppHelper::getCurrentScreen(&pos);
    if (!screen)
        return false;
    const bool rebuild = !m_spotlight || screen != m_screen;
    if (rebuild && m_spotlight)
        m_pixelRatio = screen->devicePixelRatio();
    m_screen = screen;
    const QRect geometry = screen->geometry();
    if (rebuild) {
        delete m_spotlight;
        m_spotlight = new QImage(geometry.size(), QImage::Format_ARGB32_Premultiplied);
        QLOG_DEBUG() << "屏幕缩放... " << screen->devicePixelRatio() << m_pixelRatio;
        move(geometry.topLeft());
        setFixedSize(geometry.size());
        QLOG_DEBUG() << "curRect: " << geometry;
        m_backdrop = QImage();
        if (m_masked) {
            // Masked, the overlay's black at alpha 150 would show opaque: the screen as it was,
            // darkened as the layer darkens it, shows instead. Rebuilt only while the overlay
            // shows on another screen, the grab never holds the overlay itself.
            m_backdrop = screen->grabWindow(0, 0, 0, geometry.width(), geometry.height())
                             .toImage()
                             .convertToFormat(QImage::Format_ARGB32_Premultiplied);
            if (!m_backdrop.isNull()) {
                if (m_backdrop.size() != geometry.size())
                    m_backdrop = m_backdrop.scaled(geometry.size());
                QPainter darken(&m_backdrop);
                darken.fillRect(m_backdrop.rect(), QColor(0, 0, 0, 150));
            }
        }
    }
    int radius = 0;
    {
        PointerSetting *setting = settings();
        QMutexLocker lock(&setting->lock());
        radius = boundedRadius(setting->mKey_spotLightRadius, screen);
    }
    const QPoint centre = pos - geometry.topLeft();
    fillSpotlight(m_spotlight, centre, radius);
    if (m_masked) {
        setMask(
            QRegion(QRect(QPoint(0, 0), geometry.size())) -
            QRegion(QRect(centre - QPoint(radius, radius), QSize(2 * radius, 2 * radius)), QRegion::Ellipse));
    }
    m_spotlightReady = true;
    return true;
}

void FullScreenWidget::updateMask()
{
    if (!m_masked || !m_lens || (m_function != Magnifier && m_function != DigitalLight))
        return;
    // The overlay shows nothing of its own here: only the part the lens covers stays.
    const QRect lens = m_lens->geometry().translated(-geometry().topLeft());
    if (lens == m_maskedLens)
        return;
    m_maskedLens = lens;
    QRegion region = m_function == DigitalLight ? QRegion(lens, QRegion::Ellipse) : QRegion(lens);
    region &= QRegion(rect());
    // An empty region would remove the mask.
    setMask(region.isEmpty() ? QRegion(0, 0, 1, 1) : region);
}

void FullScreenWidget::stopFunction()
{
    m_function = None;
    m_backdrop = QImage();
    delete m_screenImage;
    m_screenImage = nullptr;
    if (m_spotlight) {
        delete m_spotlight;
        m_spotlight = nullptr;
        m_lastPos = QCursor::pos() + QPoint(1, 1);
    }
    if (m_lens)
        m_lens->hide();
    m_timer->stop();
}

void FullScreenWidget::paintEvent(QPaintEvent *event)
{
    if (m_function == Spotlight && m_spotlightReady && m_spotlight) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (m_masked && !m_backdrop.isNull()) {
            // The circle stays clear, as the mask leaves it.
            painter.setClipRegion(mask());
            painter.drawImage(0, 0, m_backdrop);
        } else {
            painter.drawImage(0, 0, *m_spotlight);
        }
        return;
    }
    QWidget::paintEvent(event);
}
