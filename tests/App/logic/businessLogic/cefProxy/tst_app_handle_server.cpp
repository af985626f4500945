#include "DeviceTestSupport.h"
#include "LaunchRecorders.h"
#include "LogCapture.h"
#include "RunEnv.h"
#include "SpeechCatalogue.h"
#include "TestMain.h"
#include "config/BaseSetting.h"
#include "config/Configurations.h"
#include "config/DeviceConfigHelper.h"
#include "config/Engines.h"
#include "config/language/Languages.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/ProductInfo.h"
#include "form/IMainWindow.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "logic/businessLogic/cefProxy/Handle_Sever.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "logic/businessLogic/monitor/HidMonitor.h"
#include "qui/Toast.h"
#include "util/SocketHelper.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QPointer>
#include <QSignalSpy>

#include <algorithm>
#include <memory>
#include <thread>

using namespace KelvarinTest;

namespace {

const QString kEdition = QStringLiteral("sdktest");

// A recognised device as a listener registers it: hardware record, product, logic, probe
// listener and settings, entered into the three registries under its key.
DeviceContext *registerDevice(const QString &key, const QString &name, BaseSetting *setting,
                              const QString &edition = kEdition)
{
    auto *context = new DeviceContext;
    context->device = new DeviceHardwareInfo;
    context->device->key = key;
    auto product = std::make_shared<ProductInfo>();
    product->displayName = name;
    product->edition = edition;
    context->setCatalogueMatch(product, nullptr);
    context->logic = new RecordingDeviceLogic(context);
    context->listener = new ProbeDeviceListener(context);
    context->setting = setting;
    QMutexLocker locker(&RunEnv::registryMutex);
    RunEnv::devices.insert(key, context);
    RunEnv::listeners.insert(key, context->listener);
    RunEnv::deviceTags.insert(key, {DeviceTag{1, QStringLiteral("tag"), 0}});
    return context;
}

QJsonObject eventOf(const QVariant &bytes)
{
    return QJsonDocument::fromJson(bytes.toByteArray()).object();
}

QJsonObject deviceEvent(const char *type, const QString &message)
{
    return QJsonObject{{QStringLiteral("code"), QStringLiteral("device")},
                       {QStringLiteral("type"), QString::fromLatin1(type)},
                       {QStringLiteral("message"), message}};
}

bool inAnyRegistry(const QString &key)
{
    QMutexLocker locker(&RunEnv::registryMutex);
    return RunEnv::devices.contains(key) || RunEnv::listeners.contains(key) ||
           RunEnv::deviceTags.contains(key);
}

// Delayed steps with their programmed delays, run in time order by a test clock.
struct ProgrammedTime
{
    void install(Handle_Server &handler)
    {
        handler.setClock([this]() { return now; });
        handler.setScheduler([this](int delayMs, std::function<void()> step) {
            delays << delayMs;
            due << qMakePair(now + delayMs, std::move(step));
        });
    }
    void runAll()
    {
        while (!due.isEmpty()) {
            auto next = std::min_element(due.begin(), due.end(),
                                         [](const auto &a, const auto &b) { return a.first < b.first; });
            const auto step = *next;
            due.erase(next);
            now = qMax(now, step.first);
            step.second();
        }
    }
    qint64 now = 1000;
    QList<int> delays;
    QList<QPair<qint64, std::function<void()>>> due;
};

} // namespace

class TestHandleServer : public QObject
{
    Q_OBJECT

    std::vector<std::unique_ptr<BaseSetting>> m_settings;

    BaseSetting *newSetting(int mode = 0)
    {
        m_settings.push_back(std::make_unique<BaseSetting>());
        m_settings.back()->asr_typingOutputMode = mode;
        m_settings.back()->asr_languageAndAccent.clear();
        return m_settings.back().get();
    }

private slots:
    void initTestCase()
    {
        // No X display: key injection fails as blocked injection does.
        qunsetenv("DISPLAY");
        DeviceContext::registerMetaTypes();
        installSpeechCatalogue();
        RunEnv::area = 1;
        const QString path = Languages::languageSettingPath(kEdition);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QDir().mkpath(DeviceConfigHelper::getInstance()->folder());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(R"([{"type":"ASR","language":"中文简体,XF普通话","area1":"xftest,XF_ASR"},)"
                   R"({"type":"ASR","language":"英语","area1":"xftest,XF_ASR"}])");
    }

    void cleanup()
    {
        for (DeviceContext *context : RunEnv::devicesCopy())
            delete context;
        clearRegistries();
        Handle_Server::resetPasteTip();
    }

    // Connections and removals reach the client as compact JSON events; a removal empties the
    // registries, shows the tip and deletes the context; the current device follows.
    void connectAndRemove()
    {
        Handle_Server handler;
        ProgrammedTime time;
        time.install(handler);
        QSignalSpy messages(SocketHelper::instance(), &SocketHelper::dataMessage);
        QSignalSpy tips(Toast::instance(), &Toast::tipRequested);
        DeviceContext *first = registerDevice(QStringLiteral("hid_a"), QStringLiteral("Pen A"), newSetting());
        DeviceContext *second =
            registerDevice(QStringLiteral("hid_b"), QStringLiteral("Pen B"), newSetting());

        handler.addDevice(first);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(eventOf(messages.at(0).at(0)),
                 deviceEvent("deviceConnected", QStringLiteral("Pen A 连接成功")));
        const QByteArray compact = messages.at(0).at(0).toByteArray();
        QVERIFY(!compact.contains('\n') && !compact.contains("\": "));
        QCOMPARE(Handle_Server::currentSdkContext(), first);
        QVERIFY(first->functionImpl);
        QVERIFY(first->functionImpl->typeImp());
        handler.addDevice(second);
        QCOMPARE(Handle_Server::currentSdkContext(), second);

        handler.removeDevice(second);
        QCOMPARE(messages.size(), 3);
        QCOMPARE(eventOf(messages.at(2).at(0)),
                 deviceEvent("deviceDisconnected", QStringLiteral("Pen B 失去连接")));
        QVERIFY(!inAnyRegistry(QStringLiteral("hid_b")));
        QCOMPARE(Handle_Server::currentSdkContext(), first);
        QCOMPARE(tips.size(), 1);
        QCOMPARE(tips.at(0).at(0).toInt(), 0);
        QCOMPARE(tips.at(0).at(1).toString(), QStringLiteral("设备拔出或无法连接! "));
        QCOMPARE(tips.at(0).at(2).toInt(), 2000);

        handler.removeDevice(first);
        QVERIFY(!inAnyRegistry(QStringLiteral("hid_a")));
        QCOMPARE(Handle_Server::currentSdkContext(), nullptr);

        // A second removal of a deleted context is recognised without touching it.
        LogCapture log;
        handler.removeDevice(first);
        QCOMPARE(messages.size(), 4);
        QCOMPARE(log.linesWith(QStringLiteral("left alone")).size(), 1);
        // The delayed stop of the closed functions died with the contexts.
        time.runAll();
    }

    void devicesThatComeOddly_data()
    {
        QTest::addColumn<QString>("arrival");
        QTest::newRow("added twice") << "twice";
        QTest::newRow("unrecognised") << "unrecognised";
    }
    // A device announced twice keeps one dispatcher and forwards its key data once; a device
    // that leaves unrecognised is removed from the registries and freed (leak checker).
    void devicesThatComeOddly()
    {
        QFETCH(QString, arrival);
        Handle_Server handler;
        ProgrammedTime time;
        time.install(handler);
        QSignalSpy messages(SocketHelper::instance(), &SocketHelper::dataMessage);
        DeviceContext *context =
            registerDevice(QStringLiteral("hid_o"), QStringLiteral("Pen O"), newSetting());
        if (arrival == QLatin1String("twice")) {
            handler.addDevice(context);
            const QPointer<FunctionImpl> first = context->functionImpl;
            handler.addDevice(context);
            QCOMPARE(context->functionImpl, first.data());
            messages.clear();
            emit context->logic->dataKey(QStringLiteral("key:9"));
            QCOMPARE(messages.size(), 1);
        } else {
            // Recognition never came: only the listener and the tags hold the device.
            QMutexLocker locker(&RunEnv::registryMutex);
            RunEnv::devices.remove(QStringLiteral("hid_o"));
            context->setCatalogueMatch(nullptr, nullptr);
        }
        handler.removeDevice(context);
        QVERIFY(!inAnyRegistry(QStringLiteral("hid_o")));
        time.runAll();
    }

    // A device never recognised leaves from its listener's thread after the listener took
    // itself out of the registries: the handler still frees its context (leak checker).
    void unrecognisedDeviceLeavesFromItsListenerThread()
    {
        Handle_Server handler;
        ProgrammedTime time;
        time.install(handler);
        handler.initSdk();
        auto *context = new DeviceContext;
        context->device = new DeviceHardwareInfo;
        context->device->key = QStringLiteral("hid_u");
        context->listener = new ProbeDeviceListener(context);
        const std::weak_ptr<int> alive = context->aliveToken();
        std::thread listenerThread([context] { emit HidMonitor::instance()->removeDevice(context); });
        listenerThread.join();
        QTRY_VERIFY_WITH_TIMEOUT(alive.expired(), 10000);
        QVERIFY(!inAnyRegistry(QStringLiteral("hid_u")));
        time.runAll();
    }

    // The device's key data goes to the message clients as it is.
    void keyData()
    {
        Handle_Server handler;
        QSignalSpy messages(SocketHelper::instance(), &SocketHelper::dataMessage);
        handler.onDataKey(QStringLiteral("key:1,2"));
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.at(0).at(0).toByteArray(), QByteArray("key:1,2"));
    }

    void recognitionLanguage_data()
    {
        const SpeechCatalogue catalogue = installSpeechCatalogue();
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("settled");
        QTest::newRow("auto") << "auto" << catalogue.xfChinese;
        QTest::newRow("AUTO") << "AUTO" << catalogue.xfChinese;
        QTest::newRow("known") << catalogue.xfEnglish << catalogue.xfEnglish;
        QTest::newRow("unknown") << "xx,unknown"
                                 << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    // "auto" becomes the edition's first recognition language and is saved; a language the
    // catalogue does not know becomes empty.
    void recognitionLanguage()
    {
        QFETCH(QString, stored);
        QFETCH(QString, settled);
        const QString key = QStringLiteral("hid_lang_%1").arg(QTest::currentDataTag());
        DeviceContext *context = registerDevice(key, QStringLiteral("Pen"), nullptr);
        BaseSetting *setting = DeviceConfigHelper::getInstance()->initDeviceSetting(key, context->logic);
        QVERIFY(setting);
        setting->setValue(QStringLiteral("asr_languageAndAccent"), stored);
        context->setting = setting;
        Handle_Server handler;
        ProgrammedTime time;
        time.install(handler);

        LogCapture log;
        handler.addDevice(context);
        QCOMPARE(RunEnv::edition, kEdition);
        QCOMPARE(setting->read(QStringLiteral("asr_languageAndAccent")).toString(), settled);
        if (stored == settled)
            return;
        QFile file(DeviceConfigHelper::getInstance()->folder() + DeviceConfigHelper::fileNameFor(key));
        QVERIFY2(file.open(QIODevice::ReadOnly),
                 qPrintable(log.linesWith(QStringLiteral("saved")).join('\n')));
        const QJsonObject saved = QJsonDocument::fromJson(file.readAll()).object();
        QCOMPARE(saved.value(QStringLiteral("asr_languageAndAccent")).toString(), settled);
    }

    void getWordStart_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }
    // With select-to-translate switched on, its start is programmed 3000 ms after the device
    // came; the step finds a device removed meanwhile gone and does nothing.
    void getWordStart()
    {
        QFETCH(bool, enabled);
        BaseSetting *setting = newSetting();
        setting->getword_enable = enabled;
        DeviceContext *context = registerDevice(QStringLiteral("hid_gw"), QStringLiteral("Pen"), setting);
        Handle_Server handler;
        ProgrammedTime time;
        time.install(handler);

        handler.addDevice(context);
        QCOMPARE(time.delays, enabled ? QList<int>{3000} : QList<int>());
        handler.removeDevice(context);
        LogCapture log;
        time.runAll();
        QCOMPARE(log.linesWith(QStringLiteral("select-to-translate start dropped")).size(), enabled ? 1 : 0);
    }

    void pastePacing_data()
    {
        QTest::addColumn<QStringList>("failing");
        QTest::addColumn<QStringList>("pasted");
        QTest::newRow("both written") << QStringList() << QStringList{"first words", "second words"};
        QTest::newRow("first not written") << QStringList{"first words"} << QStringList{"second words"};
    }
    // Two texts within 100 ms: the second waits in the queue and is copied 150 ms after the
    // first paste; each paste comes 100 ms after its copy; a text the clipboard did not take is
    // not pasted; the texts stay out of the log.
    void pastePacing()
    {
        QFETCH(QStringList, failing);
        QFETCH(QStringList, pasted);
        Handle_Server handler;
        ProgrammedTime time;
        time.install(handler);
        QList<QPair<qint64, QString>> writes;
        QString clipboard;
        handler.setClipboardWriter([&](const QString &text) {
            writes << qMakePair(time.now, text);
            if (failing.contains(text))
                return false;
            clipboard = text;
            return true;
        });
        DeviceContext *context =
            registerDevice(QStringLiteral("hid_p"), QStringLiteral("Pen"), newSetting(0));
        auto *listener = static_cast<ProbeDeviceListener *>(context->listener);
        QList<QPair<qint64, QString>> pastes;
        listener->onPaste = [&]() { pastes << qMakePair(time.now, clipboard); };

        LogCapture log;
        handler.pasteText(context, QStringLiteral("first words"));
        time.now += 30;
        handler.pasteText(context, QStringLiteral("second words"));
        QCOMPARE(handler.pastes().queued(), QStringList{QStringLiteral("second words")});
        time.runAll();

        QCOMPARE(writes.size(), 2);
        QCOMPARE(writes.at(0), qMakePair(qint64(1000), QStringLiteral("first words")));
        // first paste step at 1100, then 150 ms, then the copy without waiting.
        QCOMPARE(writes.at(1), qMakePair(qint64(1250), QStringLiteral("second words")));
        QCOMPARE(time.delays, (QList<int>{100, 150, 100}));
        QList<QPair<qint64, QString>> expected;
        for (const QString &text : pasted)
            expected << qMakePair(text == QLatin1String("first words") ? qint64(1100) : qint64(1350), text);
        QCOMPARE(pastes, expected);
        QCOMPARE(log.linesWith(QStringLiteral("paste skipped")).size(), failing.size());
        QVERIFY(handler.pastes().pending().isEmpty());
        QVERIFY(handler.pastes().queued().isEmpty());
        for (const QString &line : log.lines())
            QVERIFY2(!line.contains(QLatin1String("words")), qPrintable(line));
    }

    // A device removed while its paste is due: the step does not use its deleted context.
    void pasteAfterRemoval()
    {
        Handle_Server handler;
        ProgrammedTime time;
        time.install(handler);
        handler.setClipboardWriter([](const QString &) { return true; });
        DeviceContext *context =
            registerDevice(QStringLiteral("hid_r"), QStringLiteral("Pen"), newSetting(0));
        handler.addDevice(context);
        handler.pasteText(context, QStringLiteral("late words"));
        handler.removeDevice(context);
        LogCapture log;
        time.runAll();
        QCOMPARE(log.linesWith(QStringLiteral("the device of the paste is gone")).size(), 1);
        QVERIFY(handler.pastes().pending().isEmpty());
    }

    // Two handlers' pastes share the process's one queue. A handler that goes while its paste
    // is due drops its queued text and hands the turn on: the other's text is still pasted.
    void pasteQueueOutlivesAHandler()
    {
        QStringList writes;
        const auto record = [&writes](const QString &text) {
            writes << text;
            return true;
        };
        auto first = std::make_unique<Handle_Server>();
        first->setClipboardWriter(record);
        Handle_Server second;
        second.setClipboardWriter(record);
        DeviceContext *context =
            registerDevice(QStringLiteral("hid_q"), QStringLiteral("Pen"), newSetting(0));
        auto *listener = static_cast<ProbeDeviceListener *>(context->listener);

        first->pasteText(context, QStringLiteral("first words"));
        second.pasteText(context, QStringLiteral("second words"));
        first->pasteText(context, QStringLiteral("first again"));
        QCOMPARE(first->pastes().pending(), QStringList{QStringLiteral("first words")});
        QCOMPARE(first->pastes().queued(), QStringList{QStringLiteral("first again")});
        QCOMPARE(second.pastes().queued(), QStringList{QStringLiteral("second words")});
        LogCapture log;
        first.reset();
        QCOMPARE(log.linesWith(QStringLiteral("queued pastes is gone")).size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(listener->pastes, 1, 15000);
        QCOMPARE(writes, (QStringList{"first words", "second words"}));
        QVERIFY(second.pastes().pending().isEmpty());
        QVERIFY(second.pastes().queued().isEmpty());
    }

    // Clipboard writes are 100 ms apart: the first at once, the second 30 ms later waits 70 ms,
    // the third, 200 ms on, at once.
    void clipboardSpacing()
    {
        Handle_Server handler;
        ProgrammedTime time;
        time.install(handler);
        QStringList writes;
        handler.setClipboardWriter([&](const QString &text) {
            writes << text;
            return true;
        });
        handler.setClipboard(QStringLiteral("one"));
        time.now += 30;
        handler.setClipboard(QStringLiteral("two"));
        QCOMPARE(time.delays, (QList<int>{70}));
        time.runAll();
        time.now += 200;
        handler.setClipboard(QStringLiteral("three"));
        QCOMPARE(time.delays, (QList<int>{70}));
        QCOMPARE(writes, (QStringList{"one", "two", "three"}));

        // A burst: each write waits for the one before it, not only for the call before it.
        QList<qint64> at;
        handler.setClipboardWriter([&](const QString &) {
            at << time.now;
            return true;
        });
        time.now += 1000;
        const qint64 start = time.now;
        for (int i = 0; i < 3; ++i, time.now += 10)
            handler.setClipboard(QStringLiteral("burst"));
        time.runAll();
        QCOMPARE(at, (QList<qint64>{start, start + 100, start + 200}));
    }

    void pasteRoute_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("byDevice");
        QTest::newRow("0") << 0 << "hid_1" << true;
        QTest::newRow("3") << 3 << "hid_1" << true;
        QTest::newRow("4") << 4 << "hid_1" << true;
        QTest::newRow("2") << 2 << "hid_1" << false;
        QTest::newRow("7") << 7 << "hid_1" << false;
        QTest::newRow("0 marker") << 0 << "hid_ACME_1" << false;
        QTest::newRow("4 marker") << 4 << "hid_acme_2" << false;
    }
    // Modes 0, 3 and 4 have the device paste unless its key holds the configured partner
    // marker; the rest get Ctrl+V.
    void pasteRoute()
    {
        QFETCH(int, mode);
        QFETCH(QString, key);
        QFETCH(bool, byDevice);
        Configurations::get()->setValue(QStringLiteral("/Setting/PastePartnerMarker"),
                                        QStringLiteral("acme"));
        QCOMPARE(IMainWindow::pastePartnerMarker(), QStringLiteral("acme"));
        DeviceContext *context = registerDevice(key, QStringLiteral("Pen"), newSetting(mode));
        Handle_Server handler;
        ProgrammedTime time;
        time.install(handler);
        handler.setClipboardWriter([](const QString &) { return true; });
        LogCapture log;
        handler.pasteText(context, QStringLiteral("text"));
        time.runAll();
        QCOMPARE(static_cast<ProbeDeviceListener *>(context->listener)->pastes, byDevice ? 1 : 0);
        QCOMPARE(log.linesWith(QStringLiteral("SendInput")).isEmpty(), byDevice);
        Configurations::get()->setValue(QStringLiteral("/Setting/PastePartnerMarker"), QVariant());
    }

    // A Ctrl+V the system refuses shows the tip once per run.
    void pasteFailureTipOnce()
    {
        Handle_Server handler;
        ProgrammedTime time;
        time.install(handler);
        QSignalSpy tips(Toast::instance(), &Toast::tipRequested);
        handler.vkPasteSlot();
        handler.vkPasteSlot();
        time.runAll();
        QCOMPARE(time.delays,
                 QVector<int>(2 * PastePipeline::PasteAttempts, PastePipeline::KeyPauseMs).toList());
        Handle_Server other;
        time.install(other);
        other.vkPasteSlot();
        time.runAll();
        QCOMPARE(tips.size(), 1);
        QCOMPARE(tips.at(0).at(0).toInt(), 1);
        QCOMPARE(tips.at(0).at(1).toString(),
                 QStringLiteral("文字粘贴失败, 请关闭系统安全软件, 或者把应用加入信任清单!"));
        QCOMPARE(tips.at(0).at(2).toInt(), 5000);
    }

    // Equal texts do nothing and log nothing; the text of a device removed meanwhile is dropped.
    void typingIgnored()
    {
        Handle_Server handler;
        DeviceContext *context =
            registerDevice(QStringLiteral("hid_t"), QStringLiteral("Pen"), newSetting(1));
        {
            LogCapture log;
            handler.typingSlot(context, QStringLiteral("same"), QStringLiteral("same"));
            QCOMPARE(log.lines(), QStringList());
        }
        DeviceContext removed;
        LogCapture log;
        handler.typingSlot(&removed, QStringLiteral("text"), QString());
        handler.typingEnterSlot(&removed);
        QCOMPARE(log.linesWith(QStringLiteral("the device is gone")).size(), 2);
    }

    // The client's start-up: the monitor's device signals reach the handler.
    void initSdk()
    {
        Handle_Server handler;
        ProgrammedTime time;
        time.install(handler);
        LogCapture log;
        handler.initSdk();
        QVERIFY(handler.initialised);
        QCOMPARE(log.linesWith(QStringLiteral("开始初始化hid设备列表监控...")).size(), 1);
        QSignalSpy messages(SocketHelper::instance(), &SocketHelper::dataMessage);
        DeviceContext *context =
            registerDevice(QStringLiteral("hid_i"), QStringLiteral("Pen I"), newSetting());
        emit HidMonitor::instance()->newDevice(context);
        QCOMPARE(Handle_Server::currentSdkContext(), context);
        emit HidMonitor::instance()->removeDevice(context);
        QCOMPARE(messages.size(), 2);
        QCOMPARE(eventOf(messages.at(1).at(0)),
                 deviceEvent("deviceDisconnected", QStringLiteral("Pen I 失去连接")));
        QCOMPARE(Handle_Server::currentSdkContext(), nullptr);
    }

    // "sdk/init" starts the SDK mode once; "sdk/scanDevice" answers at once.
    void sdkInitAndScan()
    {
        const auto call = [](const char *method) {
            const DistributorEntryPtr entry =
                IDistributor::instance()->find(DistributorKind::Query, QLatin1String(method));
            return entry ? IDistributor::run(*entry, {}) : RestfulResult();
        };
        RestfulResult result = call("sdk/init");
        QCOMPARE(result.code, 0);
        QCOMPARE(result.message, QStringLiteral("初始化完成"));
        QVERIFY(Handle_Server::instance()->initialised);
        result = call("sdk/init");
        QCOMPARE(result.message, QStringLiteral("已初始化, 无需多次初始化!"));
        result = call("sdk/scanDevice");
        QCOMPARE(result.code, 0);
        QCOMPARE(result.message, QStringLiteral("扫描设备完成"));
        QVERIFY(result.toJsonString(true).indexOf(QStringLiteral("\"data\"")) < 0);
    }

    // "sdk/quit" and "sdk/reboot" answer on a worker; only then the main window's quit or
    // restart sequence is asked for, once, on the GUI thread.
    void sdkQuitAfterAnswer_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("sequence");
        QTest::newRow("quit") << "sdk/quit"
                              << "quitApplication()";
        QTest::newRow("reboot") << "sdk/reboot"
                                << "restartApplication()";
    }
    void sdkQuitAfterAnswer()
    {
        QFETCH(QString, method);
        QFETCH(QString, sequence);
        MainWindowCalls window;
        const DistributorEntryPtr entry = IDistributor::instance()->find(DistributorKind::Query, method);
        QVERIFY(entry && !entry->synchronous);
        IDistributor::dispatch(entry, {}, [&window](const RestfulResult &result) {
            window.record(QStringLiteral("answer %1 %2").arg(result.code).arg(result.message));
        });
        QTRY_COMPARE_WITH_TIMEOUT(window.calls().size(), 2, 30000);
        QCOMPARE(window.calls(), QStringList({QStringLiteral("answer 0 退出"), sequence}));
        QVERIFY(IDistributor::instance()->find(DistributorKind::Query, QStringLiteral("sdk/init")));
    }

    // The restart starts the program detached, without arguments.
    void restart()
    {
        ProgramRecorder programs;
        const QString program = programs.addProgram(QStringLiteral("kelvarin-restart"));
        QVERIFY(Handle_Server::restartDetached(program));
        QTRY_VERIFY_WITH_TIMEOUT(programs.hasRun(program), 15000);
        QCOMPARE(programs.arguments(program).size(), 1);
        QVERIFY(!Handle_Server::restartDetached(programs.folder() + QStringLiteral("/missing")));
    }
};

KELVARIN_TEST_MAIN(TestHandleServer)
#include "tst_app_handle_server.moc"
