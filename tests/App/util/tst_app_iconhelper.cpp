#include "LogCapture.h"
#include "TestMain.h"
#include "util/IconHelper.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QPainterPath>
#include <QPushButton>
#include <QRawFont>

using KelvarinTest::LogCapture;

class TestIconHelper : public QObject
{
    Q_OBJECT
private slots:
    void buttonsKeepTheirOwnSize()
    {
        LogCapture log(QsLogging::DebugLevel);
        QPushButton first;
        QPushButton second;
        IconHelper::setIcon(&first, QChar(0xEB83), 16);
        IconHelper::setIcon(&second, QChar(0xE930), 12);
        QCOMPARE(log.linesWith(QStringLiteral("add font")).size(), 1);
        QCOMPARE(first.font().pixelSize(), 16);
        QCOMPARE(second.font().pixelSize(), 12);
        QCOMPARE(first.text(), QString(QChar(0xEB83)));
        QCOMPARE(QFontInfo(first.font()).family(), QStringLiteral("iconfont"));
        QCOMPARE(first.font().hintingPreference(), QFont::PreferNoHinting);
        QCOMPARE(first.font().styleStrategy() & QFont::PreferQuality, QFont::PreferQuality);
    }

    void everyGlyphIsDrawn_data()
    {
        QTest::addColumn<int>("code");
        for (int code : {0xE8D7, 0xE8F4, 0xEA4E, 0xE8E8, 0xEB9D, 0xEB83, 0xE93D, 0xE600, 0xE64C, 0xE930,
                         0xE624, 0xE8C9, 0xEAB6})
            QTest::newRow(qPrintable(QString::number(code, 16))) << code;
    }

    void everyGlyphIsDrawn()
    {
        QFETCH(int, code);
        QPushButton button;
        IconHelper::setIcon(&button, QChar(code), 32);
        const QRawFont raw = QRawFont::fromFont(button.font());
        QVERIFY(raw.isValid());
        QCOMPARE(raw.familyName(), QStringLiteral("iconfont"));
        QVERIFY(raw.supportsCharacter(QChar(code)));
        const QVector<quint32> glyphs = raw.glyphIndexesForString(QString(QChar(code)));
        QCOMPARE(glyphs.size(), 1);
        const QRectF bounds = raw.pathForGlyph(glyphs.first()).boundingRect();
        QVERIFY(bounds.width() > 0 && bounds.height() > 0);
        QVERIFY(qMax(bounds.width(), bounds.height()) > 16);
    }

    void knownFamilyIsNotAddedAgain()
    {
        QPushButton button;
        IconHelper::setIcon(&button, QChar(0xE600), 10);
        LogCapture log(QsLogging::DebugLevel);
        IconHelper again(QString::fromLatin1(IconHelper::fontFile), QStringLiteral("iconfont"));
        QVERIFY(log.linesWith(QStringLiteral("add font")).isEmpty());
        QCOMPARE(again.iconFont().family(), QStringLiteral("iconfont"));
    }

    void missingFontFileGivesTheDefaultFont()
    {
        LogCapture log(QsLogging::DebugLevel);
        IconHelper missing(QStringLiteral("/nonexistent/icons.ttf"), QStringLiteral("nosuchicons"));
        QVERIFY(log.lines().isEmpty());
        QCOMPARE(missing.iconFont(), QFont());
    }

    void globalOptionIsStored()
    {
        QCOMPARE(IconHelper::globalOption(), -1);
        IconHelper::setGlobalOption(0);
        QCOMPARE(IconHelper::globalOption(), 0);
    }
};

KELVARIN_TEST_MAIN(TestIconHelper)
#include "tst_app_iconhelper.moc"
