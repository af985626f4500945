#pragma once

#include "device/ContextContainer.h"

#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>

class ScreenShotButtons;
class ScreenShotLabel;
class ScreenShotRect;
class TranslationDialog;

// The in-program area selection: a full-screen window over the monitor under the pointer that
// shows a still picture of it, lets the user drag out an area, resize or move it by its handles
// and act on it through the toolbar (translate, copy, save, cancel). Positions of the selection
// are the window's own; the window lies on its monitor's geometry.
class ScreenShotScreen : public QWidget, public ContextContainer
{
    Q_OBJECT
public:
    enum ActionType
    {
        Translate = 0,
        CopyToClipboard = 1
    };
    Q_ENUM(ActionType)

    // Asks for the file name of a save; an empty name cancels.
    using SaveNameAsker = std::function<QString(QWidget *parent)>;

    explicit ScreenShotScreen(QWidget *parent = nullptr);
    ~ScreenShotScreen() override;

    // The selected part of the picture, in device pixels (null for an empty selection).
    QPixmap grabSelection() const;
    QPoint startPoint() const { return startPos; }
    QPoint endPoint() const { return endPos; }
    // The toolbar's translation dialog; null until the toolbar has made its first translation.
    TranslationDialog *translationDialog() const;
    // Asks for a file name and writes the selection there as JPEG; false when cancelled or not
    // written (the screen stays).
    bool saveScreenShot();
    // The save dialog (tests); an empty asker restores QFileDialog.
    static void setSaveNameAsker(SaveNameAsker asker);

    // Set by the dispatcher when it hid a minimised main window for the capture.
    bool restoreMinimizedMainWindow = false;

    QRect capturedGeometry() const { return screenGeometry; }
    const QPixmap &capturedPixmap() const { return screenPixmap; }
    ScreenShotButtons *toolbar() const;
    QWidget *toolbarHolder() const { return controlBar; }
    ScreenShotLabel *preview() const;
    QString sizeText() const;
    QRectF sizeRect() const;

signals:
    // image lives only during the emission.
    void catchSreenShot(ScreenShotScreen::ActionType type, const QPixmap *image);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // The toolbar's cancel when there is one, else hide.
    void cancel();
    void placeControlBar();
    // The preview label over that area, shown.
    void updatePreview(const QRect &area);
    // The area between the two corners (normalised, in widget coordinates).
    QRect selectedArea() const;
    // The area in the picture's device pixels.
    QRect pixelArea(const QRect &area) const;

    QPixmap screenPixmap;
    QPoint startPos;
    QPoint endPos;
    QPainterPath screenPath;
    double devicePixelRatio = 1.0;
    bool selecting = true;
    QRect screenGeometry;
    ScreenShotRect *sizeBox;
    QRectF handleRects[4];
    QRectF selectionRect;
    int hitZone = 5;
    QPoint dragStart;
    QPointer<QWidget> controlBar;
    QPointer<ScreenShotButtons> buttons;
    QPointer<ScreenShotLabel> previewLabel;
};
