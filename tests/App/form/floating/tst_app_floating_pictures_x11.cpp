// The floating windows' pictures: every one they name loads, and on the screen the icons show
// a glyph and the volume box's time stands out from its background.
#include "TestMain.h"
#include "form/floating/MouseKeyStatusWidget.h"
#include "form/floating/RecordVolumeDialog.h"
#include "form/floating/TypingMicDialog.h"
#include "form/floating/TypingTextWidget.h"

#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QScopeGuard>
#include <QScreen>
#include <QtTest>

#include <cmath>
#include <map>

namespace {

// The pixels of the widget's area as the screen shows them.
QImage onScreen(QWidget *widget)
{
    const QPoint topLeft = widget->mapToGlobal(QPoint(0, 0));
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, topLeft.x(), topLeft.y(), widget->width(), widget->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// How many pixels carry each colour.
std::map<QRgb, int> histogram(const QImage &image)
{
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y) & RGB_MASK];
    return counts;
}

QRgb commonest(const std::map<QRgb, int> &counts)
{
    QRgb best = 0;
    int most = -1;
    for (const auto &entry : counts)
        if (entry.second > most) {
            best = entry.first;
            most = entry.second;
        }
    return best;
}

// Pixels that differ clearly from the colour.
int pixelsApartFrom(const QImage &image, QRgb colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qAbs(qRed(p) - qRed(colour)) + qAbs(qGreen(p) - qGreen(colour)) +
                    qAbs(qBlue(p) - qBlue(colour)) >
                60)
                ++count;
        }
    return count;
}

double luminance(QRgb colour)
{
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(colour)) + 0.7152 * channel(qGreen(colour)) +
           0.0722 * channel(qBlue(colour));
}

// The highest contrast ratio of any pixel against the background colour (1 to 21).
double strongestContrast(const QImage &image, QRgb background)
{
    const double b = luminance(background);
    double best = 1.0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const double p = luminance(image.pixel(x, y));
            best = qMax(best, (qMax(p, b) + 0.05) / (qMin(p, b) + 0.05));
        }
    return best;
}

} // namespace

class FloatingPicturesTest : public QObject
{
    Q_OBJECT

private slots:
    void picturesLoad_data();
    void picturesLoad();
    void bubbleIconShowsGlyph_data();
    void bubbleIconShowsGlyph();
    void tipIconShowsGlyph_data();
    void tipIconShowsGlyph();
    void badgeShowsIcon_data();
    void badgeShowsIcon();
    void volumeTimeContrasts_data();
    void volumeTimeContrasts();
};

void FloatingPicturesTest::picturesLoad_data()
{
    QTest::addColumn<QString>("path");
    for (const char *path : {":/resource/image/tips_mic.png",
                             ":/resource/image/tips_translate.png",
                             ":/resource/image/tips_search.png",
                             ":/resource/image/tip_mic.png",
                             ":/resource/image/tip_translate.png",
                             ":/resource/image/tip_search.png",
                             ":/image/voice_search.png",
                             ":/image/voice_typing.png",
                             ":/image/voice_trans.png",
                             ":/resource/image/volumebg.png",
                             ":/logo/logo.png",
                             ":/resource/image/close_x2.png",
                             ":/resource/image/meeting/text.png",
                             ":/resource/image/meeting/scale.png",
                             ":/resource/image/meeting/power.png",
                             ":/resource/image/screenshot/translate_copy.png",
                             ":/resource/image/screenshot/translate_play.png",
                             ":/resource/image/screenshot/translate_play_2.png",
                             ":/resource/image/screenshot/translate_unseleted.png",
                             ":/resource/image/screenshot/typing_translate.png",
                             ":/resource/image/screenshot/translate_fontsize.png"})
        QTest::newRow(path) << QString::fromLatin1(path);
}

void FloatingPicturesTest::picturesLoad()
{
    QFETCH(QString, path);
    const QImage image(path);
    QVERIFY(!image.isNull());
    QVERIFY(image.width() > 1 && image.height() > 1);
}

void FloatingPicturesTest::bubbleIconShowsGlyph_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("voice typing") << 7;
    QTest::newRow("translation typing") << 8;
    QTest::newRow("voice search") << 16;
}

// The tinted icon: a glyph over the bubble's colour, not a plain square of it.
void FloatingPicturesTest::bubbleIconShowsGlyph()
{
    QFETCH(int, mode);
    TypingTextWidget bubble(mode, QStringLiteral("中文"));
    bubble.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bubble));
    auto *icon = bubble.findChild<QLabel *>(QStringLiteral("label_icon"));
    QVERIFY(icon);
    const QRgb tint = bubble.iconColor().rgb() & RGB_MASK;
    QTRY_VERIFY(histogram(onScreen(icon)).count(tint) > 0);
    const QImage shown = onScreen(icon);
    QVERIFY2(pixelsApartFrom(shown, tint) > shown.width() * shown.height() / 20,
             qPrintable(QString::number(pixelsApartFrom(shown, tint))));
}

void FloatingPicturesTest::tipIconShowsGlyph_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("voice typing") << 7;
    QTest::newRow("translation typing") << 8;
    QTest::newRow("voice search") << 16;
    QTest::newRow("other") << 3;
}

void FloatingPicturesTest::tipIconShowsGlyph()
{
    QFETCH(int, type);
    TypingMicDialog tip(type, false);
    tip.showDialog();
    QVERIFY(QTest::qWaitForWindowExposed(&tip));
    auto *icon = tip.findChild<QLabel *>(QStringLiteral("lbMic"));
    QVERIFY(icon);
    const QRgb body = tip.palette().color(QPalette::Window).rgb() & RGB_MASK;
    QTRY_VERIFY(pixelsApartFrom(onScreen(icon), body) > icon->width() * icon->height() / 4);
}

void FloatingPicturesTest::badgeShowsIcon_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("voice search") << 0;
    QTest::newRow("voice typing") << 1;
    QTest::newRow("translation typing") << 2;
}

// White on the badge's purple.
void FloatingPicturesTest::badgeShowsIcon()
{
    QFETCH(int, kind);
    MouseKeyStatusWidget badge;
    badge.showStatus(kind, QStringLiteral("语音搜索"));
    badge.show();
    QVERIFY(QTest::qWaitForWindowExposed(&badge));
    auto *icon = badge.findChild<QLabel *>(QStringLiteral("label_icon"));
    QVERIFY(icon);
    QTRY_VERIFY(histogram(onScreen(icon)).count(qRgb(0x80, 0x60, 0xff) & RGB_MASK) > 0);
    const auto counts = histogram(onScreen(icon));
    const auto white = counts.find(qRgb(255, 255, 255) & RGB_MASK);
    QVERIFY(white != counts.end());
    QVERIFY2(white->second > 100, qPrintable(QString::number(white->second)));
}

void FloatingPicturesTest::volumeTimeContrasts_data()
{
    QTest::addColumn<bool>("withPicture");
    QTest::newRow("panel picture") << true;
    QTest::newRow("no picture") << false;
}

// The white time reads on the box's background (contrast of 4.5 or more).
void FloatingPicturesTest::volumeTimeContrasts()
{
    QFETCH(bool, withPicture);
    if (!withPicture)
        Q_CLEANUP_RESOURCE(floating);
    const auto restore = qScopeGuard([withPicture] {
        if (!withPicture)
            Q_INIT_RESOURCE(floating);
    });
    QCOMPARE(QFile::exists(QStringLiteral(":/resource/image/volumebg.png")), withPicture);
    RecordVolumeDialog box;
    const QDateTime now =
        QDateTime::fromString(QStringLiteral("2026-03-01 10:02:05"), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    box.setClock([now] { return now; });
    box.recording(nullptr, 40, QStringLiteral("2026-03-01 09:00:00"));
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    auto *time = box.findChild<QLabel *>(QStringLiteral("lbRecordTime"));
    QVERIFY(time);
    QTRY_VERIFY(strongestContrast(onScreen(time), commonest(histogram(onScreen(time)))) >= 4.5);
}

KELVARIN_TEST_MAIN(FloatingPicturesTest)
#include "tst_app_floating_pictures_x11.moc"
