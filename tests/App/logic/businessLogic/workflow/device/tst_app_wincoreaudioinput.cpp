#include "AudioTestSupport.h"
#include "LogCapture.h"
#include "PulseAudioServer.h"
#include "TestMain.h"

#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/ProductInfo.h"
#include "logic/businessLogic/workflow/device/WinCoreAudioInput.h"
#include "systems/pulse/PulseAudioCapture.h"

#include <QtEndian>

#include <memory>

using namespace KelvarinTest;

namespace {

// Samples 1, 2, 3 ... (never 0), so they stand out from the silence a source may add.
QByteArray countingPcm(int bytes)
{
    QByteArray pcm(bytes, Qt::Uninitialized);
    for (int i = 0; i < bytes / 2; ++i)
        qToLittleEndian<qint16>(static_cast<qint16>(i % 30000 + 1), pcm.data() + 2 * i);
    return pcm;
}

// The captured bytes from the first non-silent sample on.
QByteArray withoutLeadingSilence(const QByteArray &pcm)
{
    int i = 0;
    while (i + 1 < pcm.size() && pcm.at(i) == 0 && pcm.at(i + 1) == 0)
        i += 2;
    return pcm.mid(i);
}

// A chunk's worth of audio after the bytes under test: capture hands on whole chunks only, so
// this pushes the last of them out while capturing goes on.
QByteArray tail(const WinCoreAudioInput &input)
{
    return countingPcm(input.chunkSize());
}

QString selectedName(const LogCapture &log)
{
    const QStringList lines = log.linesWith(QStringLiteral("Selected Audio Input Device"));
    return lines.isEmpty() ? QString() : lines.last();
}

// Whether the capture loop has logged the pending fill.
bool pendingLogged(const LogCapture &log, int fill)
{
    const QString wanted = QStringLiteral("buffer - %1 ,").arg(fill);
    for (const QString &line : log.linesWith(QStringLiteral("Audio Data - "))) {
        if (line.simplified().contains(wanted))
            return true;
    }
    return false;
}

} // namespace

class TestWinCoreAudioInput : public QObject
{
    Q_OBJECT

    PulseAudioServer server;
    QString fifo;
    DeviceContext context;
    ProductInfoPtr product = std::make_shared<ProductInfo>();

    void useNames(const QString &inputDevice, const QString &productName)
    {
        product->inputDevice = inputDevice;
        context.device->product = productName;
    }

private slots:
    void initTestCase()
    {
        if (!PulseAudioServer::available())
            QSKIP("needs pulseaudio and pactl");
        qunsetenv("PULSE_SERVER");
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        QVERIFY(server.loadNullSource(QStringLiteral("realtek"), QStringLiteral("Microphone (Realtek)")));
        fifo = server.loadPipeSource(QStringLiteral("usbarray"), QStringLiteral("USB Mic Array"));
        QVERIFY(!fifo.isEmpty());
        context.device = new DeviceHardwareInfo();
        context.setCatalogueMatch(product, nullptr);
        Configurations::get()->appConfig.bufferSize = 1280;
    }

    void cleanupTestCase() { server.stop(); }

    void capturesOnlyInputsByTheirDescription()
    {
        PulseAudioCapture capture;
        QList<IAudioCapture::Endpoint> endpoints;
        QVERIFY2(capture.listEndpoints(&endpoints), qPrintable(capture.errorText()));
        QStringList names;
        for (const IAudioCapture::Endpoint &endpoint : endpoints)
            names << endpoint.friendlyName;
        QVERIFY2(names.contains(QStringLiteral("Microphone (Realtek)")),
                 qPrintable(names.join(QLatin1Char('|'))));
        QVERIFY(names.contains(QStringLiteral("USB Mic Array")));
        for (const QString &name : names)
            QVERIFY2(!name.startsWith(QStringLiteral("Monitor of")), qPrintable(name));
    }

    void selectsTheInput_data()
    {
        QTest::addColumn<QString>("inputDevice");
        QTest::addColumn<QString>("productName");
        QTest::addColumn<QString>("defaultSource");
        QTest::addColumn<QString>("expected"); // empty: the first listed input

        QTest::newRow("input device contained") << "USB Mic"
                                                << "AI Mouse"
                                                << "realtek"
                                                << "USB Mic Array";
        QTest::newRow("case differs: default source") << "usb mic"
                                                      << "AI Mouse"
                                                      << "realtek"
                                                      << "Microphone (Realtek)";
        QTest::newRow("case differs, other default") << "usb mic"
                                                     << "AI Mouse"
                                                     << "usbarray"
                                                     << "USB Mic Array";
        QTest::newRow("product name matches") << "usb mic"
                                              << "Realtek"
                                              << "usbarray"
                                              << "Microphone (Realtek)";
        QTest::newRow("empty names: first input") << ""
                                                  << ""
                                                  << "usbarray"
                                                  << "";
    }

    void selectsTheInput()
    {
        QFETCH(QString, inputDevice);
        QFETCH(QString, productName);
        QFETCH(QString, defaultSource);
        QFETCH(QString, expected);
        if (expected.isEmpty()) {
            PulseAudioCapture capture;
            QList<IAudioCapture::Endpoint> endpoints;
            QVERIFY(capture.listEndpoints(&endpoints));
            QVERIFY(!endpoints.isEmpty());
            expected = endpoints.first().friendlyName;
        }
        QVERIFY(server.setDefaultSource(defaultSource));
        useNames(inputDevice, productName);
        LogCapture log;
        WinCoreAudioInput input(&context);
        input.initAudioClient();
        QVERIFY(input.isInitialised());
        QVERIFY2(selectedName(log).trimmed().endsWith(expected), qPrintable(selectedName(log)));
        QCOMPARE(input.chunkSize(), 1280);
        QCOMPARE(log.linesWith(QStringLiteral("Fail to get audio input device")).size(), 0);
    }

    void deliversTheSourceBytesUnchangedInChunks()
    {
        useNames(QStringLiteral("USB Mic Array"), QStringLiteral("AI Mouse"));
        WinCoreAudioInput input(&context);
        RecordedBlocks blocks;
        input.setRecordCallback(&blocks);
        input.initAudioClient();
        QVERIFY(input.isInitialised());
        input.start();
        QTRY_COMPARE_WITH_TIMEOUT(server.recordingStreams(), 1, 15000);
        // Under a second of audio: the stream's one-second buffer never overflows.
        const QByteArray pcm = countingPcm(20000);
        QVERIFY(PulseAudioServer::writePipe(fifo, pcm + tail(input)));
        QTRY_VERIFY_WITH_TIMEOUT(withoutLeadingSilence(blocks.joined()).size() >= pcm.size(), 15000);
        input.stop();
        QCOMPARE(withoutLeadingSilence(blocks.joined()).left(pcm.size()), pcm);
        for (int i = 0; i < blocks.blocks.size(); ++i) {
            QVERIFY2(blocks.sizes().at(i) >= input.chunkSize() || i == blocks.blocks.size() - 1,
                     qPrintable(QString::number(blocks.sizes().at(i))));
            QCOMPARE(blocks.threads.at(i), QThread::currentThread());
        }
    }

    void stopSendsWhatIsPendingAndTheSourceRestarts()
    {
        useNames(QStringLiteral("USB Mic Array"), QStringLiteral("AI Mouse"));
        LogCapture log;
        WinCoreAudioInput input(&context);
        RecordedBlocks blocks;
        input.setRecordCallback(&blocks);
        input.initAudioClient();
        QCOMPARE(input.chunkSize(), 1280);
        input.start();
        QTRY_COMPARE_WITH_TIMEOUT(server.recordingStreams(), 1, 15000);
        QVERIFY(PulseAudioServer::writePipe(fifo, countingPcm(600)));
        QTRY_VERIFY_WITH_TIMEOUT(pendingLogged(log, 600), 15000);
        QVERIFY(blocks.blocks.isEmpty());
        input.stop();
        QVERIFY(!input.isInitialised());
        QTRY_COMPARE_WITH_TIMEOUT(blocks.blocks.size(), 1, 5000);
        QCOMPARE(blocks.blocks.first(), countingPcm(600));

        blocks.blocks.clear();
        QTRY_COMPARE_WITH_TIMEOUT(server.recordingStreams(), 0, 15000);
        input.initAudioClient();
        QVERIFY(input.isInitialised());
        input.start();
        QTRY_COMPARE_WITH_TIMEOUT(server.recordingStreams(), 1, 15000);
        const QByteArray pcm = countingPcm(4000);
        QVERIFY(PulseAudioServer::writePipe(fifo, pcm + tail(input)));
        QTRY_VERIFY2_WITH_TIMEOUT(withoutLeadingSilence(blocks.joined()).size() >= pcm.size(),
                                  qPrintable(QStringLiteral("%1 of %2 bytes, %3 with silence")
                                                 .arg(withoutLeadingSilence(blocks.joined()).size())
                                                 .arg(pcm.size())
                                                 .arg(blocks.joined().size())),
                                  15000);
        QCOMPARE(withoutLeadingSilence(blocks.joined()).left(pcm.size()), pcm);
        // Destroyed while capturing: stops cleanly.
    }

    void aNullCallbackReceivesNothing()
    {
        useNames(QStringLiteral("Microphone (Realtek)"), QStringLiteral("AI Mouse"));
        WinCoreAudioInput input(&context);
        RecordedBlocks blocks;
        input.setRecordCallback(&blocks);
        input.initAudioClient();
        input.start();
        QTRY_VERIFY_WITH_TIMEOUT(!blocks.blocks.isEmpty(), 15000);
        input.setRecordCallback(nullptr);
        const int delivered = blocks.blocks.size();
        QTest::qWait(200);
        QCOMPARE(blocks.blocks.size(), delivered);
        RecordedBlocks next;
        input.setRecordCallback(&next);
        QTRY_VERIFY_WITH_TIMEOUT(!next.blocks.isEmpty(), 15000);
        input.stop();
    }

    void withoutASoundServerNothingIsCaptured()
    {
        const QByteArray previous = qgetenv("PULSE_SERVER");
        qputenv("PULSE_SERVER", "unix:/nonexistent/kelvarin-no-server");
        LogCapture log;
        WinCoreAudioInput input(&context);
        RecordedBlocks blocks;
        input.setRecordCallback(&blocks);
        input.initAudioClient();
        QCOMPARE(log.linesWith(QStringLiteral("Fail to get audio input device")).size(), 1);
        QVERIFY(!input.isInitialised());
        input.start();
        input.stop();
        QCoreApplication::processEvents();
        QVERIFY(blocks.blocks.isEmpty());
        QCOMPARE(log.linesWith(QStringLiteral("not initialised")).size(), 1);
        qunsetenv("PULSE_SERVER");
        Q_UNUSED(previous)
    }
};

KELVARIN_TEST_MAIN(TestWinCoreAudioInput)
#include "tst_app_wincoreaudioinput.moc"
