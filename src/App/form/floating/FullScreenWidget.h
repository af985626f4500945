#pragma once

#include "device/ContextContainer.h"

#include <QPoint>
#include <QPointer>
#include <QScreen>
#include <QStringList>
#include <QWidget>

#include <memory>

class Magnifier;
class PointerSetting;
class QTimer;

// The presentation overlay of a pointer: spotlight (the screen darkened except for a circle
// around the cursor), magnifier and electronic cursor, refreshed every 40 ms while one runs.
// The magnifier and the cursor dot are drawn by its lens window. Without a compositing manager
// the overlay and the dot are cut to shape by window masks.
class FullScreenWidget : public QWidget, public ContextContainer
{
    Q_OBJECT
public:
    enum Function
    {
        None = -2,
        Spotlight = 0,
        Magnifier = 1,
        DigitalLight = 2
    };
    static constexpr int TickMs = 40;

    explicit FullScreenWidget(QWidget *parent = nullptr);
    ~FullScreenWidget() override;

    // 0, 1 or 2; any other number is ignored with a WARN line.
    void startFunction(int function);
    void stopFunction();
    // The running function, None (-2) when none runs.
    int currentFunction() const { return m_function; }
    void levelUp();
    void levelDown();

    // The gears of a function, low to high (numbers for the radii, "width*height" for the
    // magnifier); empty for any other function.
    static const QStringList &gears(int function);
    // Black at alpha 150 with a fully transparent circle of the radius around the centre.
    static void fillSpotlight(QImage *layer, const QPoint &centre, int radius);

    QTimer *refreshTimer() const { return m_timer; }
    ::Magnifier *lens() const { return m_lens; }
    // The magnifier's screen picture and the spotlight layer; null when there is none.
    const QImage *screenImage() const { return m_screenImage; }
    const QImage *spotlightLayer() const { return m_spotlight; }
    QScreen *cachedScreen() const { return m_screen; }
    bool isSpotlightReady() const { return m_spotlightReady; }

protected:
    void paintEvent(QPaintEvent *event) override;

private slots:
    void onTick();

private:
    // The device's pointer settings; defaults of the overlay's own when the device has none.
    PointerSetting *settings();
    void applyFunction(int function);
    void adjustLevel(bool up);
    // The magnifier's picture of the screen under the cursor, taken once per screen.
    void takeSnapshot();
    // Refills the spotlight layer for the cursor position; true when it changed.
    bool updateSpotlight(const QPoint &pos);
    // Without a compositing manager: the overlay's mask leaves only what it shows.
    void updateMask();
    int scaled(int value) const { return static_cast<int>(value * m_sizeFactor); }
    // A circle's radius from the settings, which a sync may fill with any value: scaled, at
    // least 0 and at most half the screen's shorter side, so that the circle fits the screen.
    int boundedRadius(int value, const QScreen *screen);

    QTimer *m_timer = nullptr;
    ::Magnifier *m_lens = nullptr;
    QImage *m_screenImage = nullptr;
    QImage *m_spotlight = nullptr;
    // Without a compositor: the spotlight's screen as grabbed before it showed, darkened, shown
    // where the layer would be see-through black.
    QImage m_backdrop;
    QPointer<QScreen> m_screen;
    double m_pixelRatio = 1.0;
    int m_function = None;
    float m_sizeFactor = 1.0f;
    QPoint m_lastPos;
    bool m_spotlightReady = false;
    bool m_masked = false;
    QRect m_maskedLens;
    // The last radius reported as too large.
    int m_reportedRadius = -1;
    std::unique_ptr<PointerSetting> m_defaults;
};
