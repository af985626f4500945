#include "PulseAudioServer.h"
#include "RunEnv.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/ProductInfo.h"
#include "logic/businessLogic/cefProxy/Handle_Operation.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "util/NetworkMonitor.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>

using namespace KelvarinTest;

// The one-key detection's microphone group against a PulseAudio server of its own.
class TestHandleOperationPulse : public QObject
{
    Q_OBJECT

    PulseAudioServer m_server;

    static QJsonObject detect()
    {
        const DistributorEntryPtr entry =
            IDistributor::instance()->find(DistributorKind::Query, QStringLiteral("operation/oneKeyDetect"));
        const RestfulResult result = IDistributor::run(*entry, {});
        QJsonObject answer = QJsonDocument::fromJson(result.data.toUtf8()).object();
        answer.insert(QStringLiteral("message"), result.message);
        answer.insert(QStringLiteral("code"), result.code);
        return answer;
    }

private slots:
    void initTestCase()
    {
        if (!PulseAudioServer::available())
            QSKIP("needs pulseaudio and pactl");
        qunsetenv("PULSE_SERVER");
        QVERIFY2(m_server.start(), qPrintable(m_server.errorText()));
        NetworkMonitor::setHostLookup([](const QString &) { return false; });
    }

    // A muted microphone of a device that is neither Bluetooth nor raw-data: code 4; without a
    // device the default input is checked the same way.
    void mutedMicrophone()
    {
        auto ident = std::make_shared<DeviceIdentifier>();
        ident->isRawdata = false;
        DeviceContext context;
        context.setCatalogueMatch(std::make_shared<ProductInfo>(), ident);
        for (DeviceContext *current : {&context, static_cast<DeviceContext *>(nullptr)}) {
            {
                QMutexLocker lock(&RunEnv::registryMutex);
                RunEnv::currentDevice = current;
            }
            QVERIFY(m_server.pactl({"set-source-mute", "testmic", "1"}));
            QJsonObject answer = detect();
            QCOMPARE(answer.value("code").toInt(), 0);
            QCOMPARE(answer.value("message").toString(), QStringLiteral("麦克风错误"));
            QCOMPARE(answer.value("deviceCode").toInt(), 1);
            QCOMPARE(answer.value("deviceError").toInt(), 4);
            QCOMPARE(answer.value("desc").toString(), QStringLiteral("麦克风禁音"));

            QVERIFY(m_server.pactl({"set-source-mute", "testmic", "0"}));
            answer = detect();
            QCOMPARE(answer.value("message").toString(), QStringLiteral("网络错误"));
            QCOMPARE(answer.value("deviceCode").toInt(), 2);
            QCOMPARE(answer.value("deviceError").toInt(), 1);

            // The no-network switch ends the detection after the microphone group.
            Configurations::get()->setValue(QStringLiteral("/Setting/NoNetworkModel"), true);
            Configurations::get()->load();
            answer = detect();
            Configurations::get()->setValue(QStringLiteral("/Setting/NoNetworkModel"), false);
            Configurations::get()->load();
            QCOMPARE(answer.value("message").toString(), QStringLiteral("一键检测完成"));
            QVERIFY(!answer.contains(QStringLiteral("deviceCode")));
        }
        QMutexLocker lock(&RunEnv::registryMutex);
        RunEnv::currentDevice = nullptr;
    }

    // A Bluetooth device records with its own audio and a raw-data device sends its own: the
    // muted computer microphone does not matter.
    void ownAudio_data()
    {
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<bool>("rawdata");
        QTest::newRow("bluetooth") << "0000fff0-0000-1000-8000-00805f9b34fb" << false;
        QTest::newRow("raw data") << "" << true;
    }
    void ownAudio()
    {
        QFETCH(QString, uuid);
        QFETCH(bool, rawdata);
        auto ident = std::make_shared<DeviceIdentifier>();
        ident->isRawdata = rawdata;
        ident->uuid = uuid;
        DeviceContext context;
        context.setCatalogueMatch(std::make_shared<ProductInfo>(), ident);
        {
            QMutexLocker lock(&RunEnv::registryMutex);
            RunEnv::currentDevice = &context;
        }
        QVERIFY(m_server.pactl({"set-source-mute", "testmic", "1"}));
        const QJsonObject answer = detect();
        QVERIFY(m_server.pactl({"set-source-mute", "testmic", "0"}));
        QMutexLocker lock(&RunEnv::registryMutex);
        RunEnv::currentDevice = nullptr;
        QCOMPARE(answer.value("message").toString(), QStringLiteral("网络错误"));
        QCOMPARE(answer.value("deviceCode").toInt(), 2);
    }
};

KELVARIN_TEST_MAIN(TestHandleOperationPulse)
#include "tst_app_handle_operation_pulse.moc"
