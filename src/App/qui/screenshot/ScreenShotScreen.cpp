#include "qui/screenshot/ScreenShotScreen.h"

#include "QsLog.h"
#include "form/floating/TranslationDialog.h"
#include "qui/Toast.h"
#include "qui/screenshot/ScreenShotButtons.h"
#include "qui/screenshot/ScreenShotLabel.h"
#include "qui/screenshot/ScreenShotRect.h"
#include "util/AppHelper.h"

#include <QDebug>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSaveFile>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>

namespace {

ScreenShotScreen::SaveNameAsker screenShotSaveAsker;

QString askSaveName(QWidget *parent)
{
    if (screenShotSaveAsker)
        return screenShotSaveAsker(parent);
    return QFileDialog::getSaveFileName(parent, ScreenShotScreen::tr("保存截图"), QString(),
                                        QStringLiteral("JPEG Files(*.jpg)"));
}

int truncated(double value)
{
    return static_cast<int>(std::trunc(value));
}

} // namespace

ScreenShotScreen::ScreenShotScreen(QWidget *parent)
    : QWidget(parent), sizeBox(new ScreenShotRect(QRectF(), this))
{
    QScreen *screen = AppHelper::getCurrentScreen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        screenGeometry = screen->geometry();
        devicePixelRatio = screen->devicePixelRatio();
        screenPixmap = screen->grabWindow(0, 0, 0, -1, -1);
    }
    const qreal width = screenPixmap.width();
    const qreal height = screenPixmap.height();
    screenPath.moveTo(0, 0);
    screenPath.lineTo(width, 0);
    screenPath.lineTo(width, height);
    screenPath.lineTo(0, height);
    screenPath.lineTo(0, 0);
    selecting = true;
    previewLabel = new ScreenShotLabel(this);
    previewLabel->hide();

    setMouseTracking(true);
    hitZone = 5;
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    // The window covers the monitor it pictures, so its own coordinates are the picture's.
    setGeometry(screenGeometry);
    if (screen && !parent) {
        create();
        if (QWindow *window = windowHandle())
            window->setScreen(screen);
    }
    setFocus(Qt::OtherFocusReason);
    raise();
    activateWindow();
}

ScreenShotScreen::~ScreenShotScreen()
{
    delete controlBar.data();
    delete previewLabel.data();
}

void ScreenShotScreen::setSaveNameAsker(SaveNameAsker asker)
{
    screenShotSaveAsker = std::move(asker);
}

QRect ScreenShotScreen::selectedArea() const
{
    return QRect(QPoint(qMin(startPos.x(), endPos.x()), qMin(startPos.y(), endPos.y())),
                 QSize(qAbs(endPos.x() - startPos.x()), qAbs(endPos.y() - startPos.y())));
}

QRect ScreenShotScreen::pixelArea(const QRect &area) const
{
    return QRect(truncated(area.left() * devicePixelRatio), truncated(area.top() * devicePixelRatio),
                 truncated(area.width() * devicePixelRatio), truncated(area.height() * devicePixelRatio));
}

QPixmap ScreenShotScreen::grabSelection() const
{
    const QRect area = selectedArea();
    if (area.isEmpty())
        return QPixmap();
    return screenPixmap.copy(pixelArea(area));
}

TranslationDialog *ScreenShotScreen::translationDialog() const
{
    return buttons ? buttons->dialog() : nullptr;
}

ScreenShotButtons *ScreenShotScreen::toolbar() const
{
    return buttons;
}

ScreenShotLabel *ScreenShotScreen::preview() const
{
    return previewLabel;
}

QString ScreenShotScreen::sizeText() const
{
    return sizeBox->text();
}

QRectF ScreenShotScreen::sizeRect() const
{
    return sizeBox->rect();
}

void ScreenShotScreen::cancel()
{
    if (buttons)
        buttons->btnCancel_clicked();
    else
        hide();
}

void ScreenShotScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, screenPixmap);

    painter.setPen(Qt::blue);
    painter.setBrush(QBrush(QColor(0, 0, 0, 100)));
    QPainterPath selection;
    selection.moveTo(startPos);
    selection.lineTo(endPos.x(), startPos.y());
    selection.lineTo(endPos);
    selection.lineTo(startPos.x(), endPos.y());
    selection.lineTo(startPos);
    painter.drawPath(screenPath.subtracted(selection));

    sizeBox->paint(&painter);

    const QPoint corners[4] = {QPoint(endPos.x(), startPos.y()), startPos, QPoint(startPos.x(), endPos.y()),
                               endPos};
    for (int i = 0; i < 4; ++i)
        handleRects[i] = QRectF(corners[i] - QPoint(3, 3), QSizeF(6, 6));
    painter.save();
    painter.setBrush(QBrush(Qt::blue));
    for (const QRectF &handle : handleRects)
        painter.drawRect(handle);
    painter.restore();
}

void ScreenShotScreen::mousePressEvent(QMouseEvent *event)
{
    if (!screenGeometry.contains(event->globalPos(), true))
        return;
    if (event->button() == Qt::LeftButton && selecting) {
        // A click without a drag selects nothing (not the area from the window's corner).
        startPos = event->pos();
        endPos = startPos;
    } else
        dragStart = event->pos();
    if (event->button() == Qt::RightButton)
        cancel();
}

void ScreenShotScreen::mouseMoveEvent(QMouseEvent *event)
{
    if (!screenGeometry.contains(event->globalPos(), true))
        return;
    const QPoint p = event->pos();

    const QRect area = selectedArea();
    updatePreview(area);
    setFocus(Qt::OtherFocusReason);

    if (event->buttons() & Qt::LeftButton) {
        sizeBox->setText(QStringLiteral("%1 * %2").arg(area.width()).arg(area.height()));
        if (startPos.x() < endPos.x() && startPos.y() < endPos.y()) {
            sizeBox->moveTo(startPos);
            selectionRect =
                QRectF(startPos.x(), startPos.y(), endPos.x() - startPos.x(), endPos.y() - startPos.y());
        } else {
            sizeBox->moveTo(endPos);
            selectionRect =
                QRectF(endPos.x(), endPos.y(), startPos.x() - endPos.x(), startPos.y() - endPos.y());
        }
        if (selecting) {
            endPos = p;
        } else {
            if (controlBar)
                controlBar->hide();
            const int dx = p.x() - dragStart.x();
            const int dy = p.y() - dragStart.y();
            switch (hitZone) {
            case 0:
                startPos.ry() += dy;
                endPos.rx() += dx;
                break;
            case 1:
                startPos.rx() += dx;
                startPos.ry() += dy;
                break;
            case 2:
                startPos.rx() += dx;
                endPos.ry() += dy;
                break;
            case 3:
                endPos.rx() += dx;
                endPos.ry() += dy;
                break;
            case 4: {
                const QPoint oldStart = startPos;
                const QPoint oldEnd = endPos;
                const int w = screenPixmap.width();
                const int h = screenPixmap.height();
                startPos += QPoint(dx, dy);
                endPos += QPoint(dx, dy);
                if (startPos.x() < 0) {
                    startPos.setX(0);
                    endPos.setX(oldEnd.x());
                }
                if (startPos.x() > w)
                    startPos.setX(w);
                if (startPos.y() < 0) {
                    startPos.setY(0);
                    endPos.setY(oldEnd.y());
                }
                if (startPos.y() > h)
                    startPos.setY(h);
                if (endPos.x() < 0)
                    endPos.setX(0);
                if (endPos.x() > w) {
                    endPos.setX(w);
                    startPos.setX(oldStart.x());
                }
                if (endPos.y() < 0)
                    endPos.setY(0);
                if (endPos.y() > h) {
                    endPos.setY(h);
                    startPos.setY(oldStart.y());
                }
                break;
            }
            default:
                break;
            }
            dragStart = p;
        }
    } else {
        auto inside = [&p](const QRectF &r) {
            return p.x() > r.left() && p.x() < r.right() && p.y() > r.top() && p.y() < r.bottom();
        };
        hitZone = 5;
        for (int i = 0; i < 4; ++i) {
            if (inside(handleRects[i])) {
                hitZone = i;
                break;
            }
        }
        if (hitZone == 5 && inside(selectionRect))
            hitZone = 4;
        static const Qt::CursorShape shapes[6] = {Qt::SizeBDiagCursor, Qt::SizeFDiagCursor,
                                                  Qt::SizeBDiagCursor, Qt::SizeFDiagCursor,
                                                  Qt::SizeAllCursor,   Qt::ArrowCursor};
        setCursor(shapes[hitZone]);
    }
    repaint();
}

void ScreenShotScreen::updatePreview(const QRect &area)
{
    if (!previewLabel)
        return;
    previewLabel->setImage(screenPixmap.copy(pixelArea(area)).toImage());
    previewLabel->setFixedSize(area.size());
    previewLabel->move(area.topLeft());
    previewLabel->show();
}

void ScreenShotScreen::mouseReleaseEvent(QMouseEvent *)
{
    selecting = false;
    // A move shows the corners as they were before it: the preview (and so a save) is brought
    // up to the selection.
    if (previewLabel && previewLabel->isVisible())
        updatePreview(selectedArea());
    if (!controlBar) {
        qDebug() << "new ScreenShotControl";
        controlBar = new QWidget(this);
        buttons = new ScreenShotButtons(controlBar);
        buttons->setContext(context());
        auto *layout = new QVBoxLayout(controlBar);
        layout->setContentsMargins(0, 5, 0, 0);
        layout->addWidget(buttons);
        connect(buttons, &ScreenShotButtons::catchSreenShot, this, &ScreenShotScreen::catchSreenShot,
                Qt::DirectConnection);
        buttons->setScreen(this);
    }
    placeControlBar();
}

void ScreenShotScreen::placeControlBar()
{
    // The monitor under the end corner, in this window's coordinates.
    const QPoint globalEnd = endPos + screenGeometry.topLeft();
    QScreen *screen = AppHelper::getCurrentScreen(&globalEnd);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect g = screen ? screen->geometry().translated(-screenGeometry.topLeft()) : rect();
    controlBar->show();
    controlBar->adjustSize();
    const int w = controlBar->width();
    const int h = controlBar->height();
    int x = truncated(endPos.x() - w / devicePixelRatio);
    int y = endPos.y();
    if (endPos.y() + h > g.bottom() + 1)
        y = g.bottom() + 1 - h;
    if (x - w < g.left())
        x = g.left();
    controlBar->move(x, y);
    if (!g.contains(QPoint(x, y)))
        cancel();
    qDebug() << "Move to Pt: " << QPoint(x, y);
}

void ScreenShotScreen::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        cancel();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (buttons)
            buttons->btnConfirm_clicked();
        break;
    default:
        break;
    }
    event->accept();
}

void ScreenShotScreen::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (!restoreMinimizedMainWindow)
        return;
    if (auto *window = qobject_cast<QWidget *>(AppHelper::getInstance()->mainWindowObject())) {
        window->setWindowState(Qt::WindowMinimized);
        window->show();
    }
}

bool ScreenShotScreen::saveScreenShot()
{
    if (previewLabel)
        previewLabel->hide();
    const QString name = askSaveName(this);
    if (name.isEmpty() || !previewLabel)
        return false;
    const QImage image = previewLabel->grabImage();
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "jpg") || !file.commit()) {
        QLOG_WARN() << "Screenshot not saved:" << file.errorString();
        return false;
    }
    Toast::showTip(0, tr("保存成功"), 2000);
    return true;
}
