#include "OtaChecksum.h"
#include "TestMain.h"

#include <QTest>

class TestOtaChecksum : public QObject
{
    Q_OBJECT

private slots:
    void checksum_data()
    {
        QTest::addColumn<QByteArray>("image");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<uint>("expected");

        // Raw accumulation over the given bytes.
        QTest::newRow("abc") << QByteArray("abc") << true << 0x137D989Bu;
        // The first 256 bytes are not covered, whatever they hold; the signed division
        // matters here (a logical shift would give 0x668D44B9).
        QTest::newRow("265 bytes") << (QByteArray(256, '\xA5') + "123456789") << false << 0x6A8517BDu;
        QTest::newRow("256 bytes") << QByteArray(256, '\x11') << false << 0u;
        QTest::newRow("empty") << QByteArray() << false << 0u;
    }
    void checksum()
    {
        QFETCH(QByteArray, image);
        QFETCH(bool, whole);
        QFETCH(uint, expected);
        const uint32_t got = whole
            ? OtaChecksum::update(0, reinterpret_cast<const uint8_t *>(image.constData()), image.size())
            : OtaChecksum::ofImage(image, image.size());
        QCOMPARE(got, expected);
    }

    void blocksGiveTheSinglePassResult()
    {
        QByteArray image(256 + 1000, Qt::Uninitialized);
        for (int i = 0; i < image.size(); ++i)
            image[i] = char(i * 7 + 3);
        const auto *data = reinterpret_cast<const uint8_t *>(image.constData());
        uint32_t crc = 0;
        for (int at = 256; at < image.size(); at += 256)
            crc = OtaChecksum::update(crc, data + at, std::min(256, image.size() - at));
        QCOMPARE(crc, OtaChecksum::ofImage(image, image.size()));
        // A length past the image is clamped to it.
        QCOMPARE(OtaChecksum::ofImage(image, image.size() + 50), crc);
    }
};

KELVARIN_TEST_MAIN(TestOtaChecksum)
#include "tst_comm_otachecksum.moc"
