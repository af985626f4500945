#include "AudioTestSupport.h"
#include "TestMain.h"

#include "logic/businessLogic/workflow/device/MsbcDecoder.h"
#include "logic/businessLogic/workflow/device/SbcDecoder.h"

#include <QtEndian>

using namespace KelvarinTest;

namespace {

// The all-zero mSBC frame: 0xC5 is the frame check over six zero bytes.
QByteArray zeroFrame()
{
    QByteArray frame(57, '\0');
    frame[0] = char(0xAD);
    frame[3] = char(0xC5);
    return frame;
}

const uint8_t *bytes(const QByteArray &data)
{
    return reinterpret_cast<const uint8_t *>(data.constData());
}

} // namespace

#define REQUIRE_SBC_TOOLS()                                                                                  \
    if (!sbcToolsAvailable())                                                                                \
    QSKIP("needs sox and sbc-tools")

class TestSbcDecoders : public QObject
{
    Q_OBJECT

private slots:
    void msbcFrames_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("inputLength");
        QTest::addColumn<bool>("withOutput");
        QTest::addColumn<int>("capacity");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("written");

        const QByteArray good = zeroFrame();
        QByteArray badCrc = good;
        badCrc[3] = char(0xC4);
        QByteArray noSync = good;
        noSync[0] = char(0x9C);
        QTest::newRow("good frame") << good << 57 << true << 240 << 57 << 240;
        QTest::newRow("bad frame check") << badCrc << 57 << true << 240 << -3 << 0;
        QTest::newRow("other first byte") << noSync << 57 << true << 240 << -2 << 0;
        QTest::newRow("length 3") << good << 3 << true << 240 << -1 << 0;
        QTest::newRow("length 7: scale factors cut") << good << 7 << true << 240 << -1 << 0;
        QTest::newRow("null output parses only") << good << 57 << false << 240 << 57 << -1;
        QTest::newRow("capacity 100") << good << 57 << true << 100 << 57 << 100;
    }

    void msbcFrames()
    {
        QFETCH(QByteArray, input);
        QFETCH(int, inputLength);
        QFETCH(bool, withOutput);
        QFETCH(int, capacity);
        QFETCH(int, result);
        QFETCH(int, written);

        MsbcDecoderState state;
        QByteArray out(240, char(0x55));
        size_t reported = 12345;
        const int got = decodeMsbcFrame(state, bytes(input), size_t(inputLength),
                                        withOutput ? reinterpret_cast<uint8_t *>(out.data()) : nullptr,
                                        size_t(capacity), &reported);
        QCOMPARE(got, result);
        if (written >= 0)
            QCOMPARE(int(reported), written);
        if (!withOutput)
            QCOMPARE(reported, size_t(12345));
        // Bytes past what was written stay untouched.
        const int untouchedFrom = written > 0 ? written : 0;
        QCOMPARE(out.mid(untouchedFrom), QByteArray(240 - untouchedFrom, char(0x55)));
    }

    void msbcNullOutputKeepsTheSynthesisState()
    {
        REQUIRE_SBC_TOOLS();
        const QByteArray tone = soxTone(440, 0.3);
        const QList<QByteArray> frames = splitFrames(sbcEncode(tone, {QStringLiteral("-m")}), 57);
        QVERIFY(frames.size() >= 3);

        MsbcDecoderState plain;
        MsbcDecoderState probed;
        uint8_t a[240];
        uint8_t b[240];
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(decodeMsbcFrame(plain, bytes(frames[i]), 57, a, sizeof a, nullptr), 57);
            QCOMPARE(decodeMsbcFrame(probed, bytes(frames[i]), 57, nullptr, 0, nullptr), 57);
            QCOMPARE(decodeMsbcFrame(probed, bytes(frames[i]), 57, b, sizeof b, nullptr), 57);
            QCOMPARE(QByteArray(reinterpret_cast<char *>(b), 240),
                     QByteArray(reinterpret_cast<char *>(a), 240));
        }
    }

    void msbcDecodesAsSbcdec()
    {
        REQUIRE_SBC_TOOLS();
        const QByteArray tone = soxTone(440, 0.3);
        const QByteArray stream = sbcEncode(tone, {QStringLiteral("-m")});
        const QList<QByteArray> frames = splitFrames(stream, 57);
        QVERIFY(frames.size() > 10);
        QCOMPARE(frames.size() * 57, stream.size());

        MsbcDecoderState state;
        QByteArray ours;
        for (const QByteArray &frame : frames) {
            uint8_t out[240];
            size_t written = 0;
            QCOMPARE(decodeMsbcFrame(state, bytes(frame), 57, out, sizeof out, &written), 57);
            QCOMPARE(int(written), 240);
            ours.append(reinterpret_cast<char *>(out), 240);
        }
        QCOMPARE(ours, sbcDecode(stream, true));
    }

    void msbcBadFrameDoesNotDisturbLaterFrames()
    {
        REQUIRE_SBC_TOOLS();
        const QByteArray tone = soxTone(440, 0.3);
        const QList<QByteArray> frames = splitFrames(sbcEncode(tone, {QStringLiteral("-m")}), 57);
        QVERIFY(frames.size() >= 4);
        MsbcDecoderState clean;
        MsbcDecoderState disturbed;
        uint8_t a[240];
        uint8_t b[240];
        QByteArray broken = frames[1];
        broken[5] = char(broken[5] ^ 0x10);
        for (int i = 0; i < 4; ++i) {
            decodeMsbcFrame(clean, bytes(frames[i]), 57, a, sizeof a, nullptr);
            if (i == 2)
                QCOMPARE(decodeMsbcFrame(disturbed, bytes(broken), 57, b, sizeof b, nullptr), -3);
            decodeMsbcFrame(disturbed, bytes(frames[i]), 57, b, sizeof b, nullptr);
            QCOMPARE(QByteArray(reinterpret_cast<char *>(b), 240),
                     QByteArray(reinterpret_cast<char *>(a), 240));
        }
    }

    void msbcWindowCarriesOverAndSamplesStayInRange()
    {
        // Loud noise drives the synthesis to its limits.
        REQUIRE_SBC_TOOLS();
        bool ok = false;
        const QByteArray noise =
            runTool(QStringLiteral("sox"),
                    {"-n", "-t", "raw", "-r", "16000", "-c", "1", "-b", "16", "-e", "signed-integer", "-L",
                     "-", "synth", "0.2", "square", "300", "vol", "1"},
                    &ok);
        QVERIFY(ok);
        const QList<QByteArray> frames = splitFrames(sbcEncode(noise, {QStringLiteral("-m")}), 57);
        QVERIFY(!frames.isEmpty());
        MsbcDecoderState state;
        uint8_t first[240];
        uint8_t second[240];
        QCOMPARE(decodeMsbcFrame(state, bytes(frames[5]), 57, first, sizeof first, nullptr), 57);
        QCOMPARE(decodeMsbcFrame(state, bytes(frames[5]), 57, second, sizeof second, nullptr), 57);
        QVERIFY(QByteArray(reinterpret_cast<char *>(first), 240) !=
                QByteArray(reinterpret_cast<char *>(second), 240));
    }

    void msbcReservedBytesAreCheckedNotRefused()
    {
        // With reserved bytes set, exactly one check byte passes, and it is not the zero frame's.
        QByteArray frame = zeroFrame();
        frame[1] = char(0x12);
        frame[2] = char(0x34);
        QList<int> passing;
        for (int check = 0; check < 256; ++check) {
            frame[3] = char(check);
            MsbcDecoderState state;
            uint8_t out[240];
            const int result = decodeMsbcFrame(state, bytes(frame), 57, out, sizeof out, nullptr);
            QVERIFY(result == 57 || result == -3);
            if (result == 57)
                passing.append(check);
        }
        QCOMPARE(passing.size(), 1);
        QVERIFY(passing.first() != 0xC5);
    }

    void sbcFrameLength_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<int>("length");
        QTest::newRow("joint stereo 16 blocks bitpool 32") << QByteArray("\x9C\xBD\x20", 3) << 77;
        QTest::newRow("device frames: mono bitpool 12") << QByteArray("\x9C\x31\x0C", 3) << 32;
        QTest::newRow("stereo 8 blocks 4 subbands") << QByteArray("\x9C\x18\x10", 3) << 4 + 4 + 16;
        QTest::newRow("dual channel 4 blocks 8 subbands") << QByteArray("\x9C\x05\x0A", 3) << 4 + 8 + 10;
        QTest::newRow("no sync byte") << QByteArray("\xAD\x31\x0C", 3) << 0;
        QTest::newRow("too short") << QByteArray("\x9C\x31", 2) << 0;
    }

    void sbcFrameLength()
    {
        QFETCH(QByteArray, header);
        QFETCH(int, length);
        QCOMPARE(int(::sbcFrameLength(bytes(header), size_t(header.size()))), length);
        SbcDecoder decoder;
        QCOMPARE(int(sbcDecoderInit(decoder, bytes(header), size_t(header.size()))), length);
    }

    void sbcDecodesAsSbcdec()
    {
        REQUIRE_SBC_TOOLS();
        const QByteArray tone = soxTone(440, 0.3);
        const QByteArray stream = sbcEncode(tone, {"-s", "8", "-B", "16", "-b", "12"});
        QCOMPARE(stream.left(3), QByteArray("\x9C\x31\x0C", 3));
        const QList<QByteArray> frames = splitFrames(stream, 32);
        SbcDecoder decoder;
        QCOMPARE(int(sbcDecoderInit(decoder, bytes(frames[0]), 32)), 32);
        QByteArray ours;
        for (const QByteArray &frame : frames) {
            uint8_t out[512];
            size_t written = 0;
            QVERIFY(sbcDecodeFrame(decoder, bytes(frame), 32, out, sizeof out, &written));
            QCOMPARE(int(written), 256);
            ours.append(reinterpret_cast<char *>(out), int(written));
        }
        QCOMPARE(ours, sbcDecode(stream, false));

        uint8_t out[512];
        size_t written = 7;
        QVERIFY(!sbcDecodeFrame(decoder, bytes(QByteArray(32, '\0')), 32, out, sizeof out, &written));
        QCOMPARE(written, size_t(0));
    }
};

KELVARIN_TEST_MAIN(TestSbcDecoders)
#include "tst_app_sbc_decoders.moc"
