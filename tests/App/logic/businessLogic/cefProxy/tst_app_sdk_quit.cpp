#include "FakeMainWindow.h"
#include "RunEnv.h"
#include "TestMain.h"
#include "config/DeviceConfigHelper.h"
#include "config/MouseSetting.h"
#include "device/DeviceContext.h"
#include "device/mouse/common/MouseDevice.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "util/AppHelper.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QTimer>

using namespace KelvarinTest;

// "sdk/quit" in a process of its own: the answer leaves, then the main window's quit sequence
// empties the registry, writes the settings, deletes the contexts and ends the event loop.
class TestSdkQuit : public QObject
{
    Q_OBJECT

private slots:
    void quitSequenceAfterTheAnswer()
    {
        QVERIFY(QDir().mkpath(DeviceConfigHelper::getInstance()->folder()));
        auto *window = new FakeMainWindow; // released by the sequence's last step
        AppHelper::getInstance()->setMainWindowObject(window);
        auto *context = new DeviceContext;
        context->logic = new MouseDevice(context);
        BaseSetting *setting =
            DeviceConfigHelper::getInstance()->initDeviceSetting(QStringLiteral("sdk_key"), context->logic);
        QVERIFY(setting);
        context->setting = setting;
        // Changed without saving: only the sequence writes it.
        setting->deviceName = QStringLiteral("written at quit");
        {
            QMutexLocker lock(&RunEnv::registryMutex);
            RunEnv::devices.insert(QStringLiteral("sdk_key"), context);
            RunEnv::currentDevice = context;
        }
        const std::weak_ptr<int> alive = context->aliveToken();

        QStringList events;
        QTimer::singleShot(0, [&events] {
            IDistributor::dispatch(
                IDistributor::instance()->find(DistributorKind::Query, QStringLiteral("sdk/quit")), {},
                [&events](const RestfulResult &result) {
                    QMetaObject::invokeMethod(
                        QCoreApplication::instance(),
                        [&events, json = result.toJsonString(true)] { events << json; },
                        Qt::QueuedConnection);
                });
        });
        // The sequence's last step ends this loop; a stuck sequence fails the test.
        QTimer::singleShot(60000, [] { QCoreApplication::exit(7); });
        QCOMPARE(QCoreApplication::exec(), 0);

        QCOMPARE(events, QStringList{QStringLiteral(R"({"code":0,"message":"退出","request":"sdk/quit"})")});
        QVERIFY(IDistributor::instance()->registry().isEmpty());
        QVERIFY(alive.expired());
        QVERIFY(RunEnv::devicesCopy().isEmpty());
        QFile file(QDir(DeviceConfigHelper::getInstance()->folder())
                       .filePath(DeviceConfigHelper::fileNameFor(QStringLiteral("sdk_key"))));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        QCOMPARE(
            QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("deviceName")).toString(),
            QStringLiteral("written at quit"));
    }
};

KELVARIN_TEST_MAIN(TestSdkQuit)
#include "tst_app_sdk_quit.moc"
