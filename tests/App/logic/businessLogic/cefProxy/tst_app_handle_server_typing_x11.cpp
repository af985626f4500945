#include "DeviceTestSupport.h"
#include "LogCapture.h"
#include "RunEnv.h"
#include "TestMain.h"
#include "XDisplayTools.h"
#include "XKeyRecorder.h"
#include "config/BaseSetting.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/ProductInfo.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "logic/businessLogic/cefProxy/Handle_Sever.h"
#include "logic/businessLogic/workflow/typing/TypeImp.h"

#include <QClipboard>
#include <QLineEdit>
#include <QMutexLocker>
#include <QSignalSpy>

using namespace KelvarinTest;

namespace {

constexpr int kBackspace = 0x08;
constexpr int kReturn = 0x0D;
constexpr int kControl = 0xA2; // the left Control key as the server's map gives it back
constexpr int kV = 0x56;

// A registered device with a probe listener; deleted by the handler's removeDevice or the test.
DeviceContext *registerDevice(BaseSetting *setting)
{
    auto *context = new DeviceContext;
    context->device = new DeviceHardwareInfo;
    context->device->key = QStringLiteral("hid_typing");
    auto product = std::make_shared<ProductInfo>();
    product->displayName = QStringLiteral("Pen");
    context->setCatalogueMatch(product, nullptr);
    context->logic = new RecordingDeviceLogic(context);
    context->listener = new ProbeDeviceListener(context);
    context->setting = setting;
    QMutexLocker locker(&RunEnv::registryMutex);
    RunEnv::devices.insert(context->device->key, context);
    RunEnv::listeners.insert(context->device->key, context->listener);
    return context;
}

QStringList backspaces(int count)
{
    QStringList records;
    for (int i = 0; i < count; ++i)
        records << XKeyRecorder::record(true, kBackspace) << XKeyRecorder::record(false, kBackspace);
    return records;
}

} // namespace

class TestHandleServerTyping : public QObject
{
    Q_OBJECT

    XKeyRecorder m_keys;
    BaseSetting m_setting;
    DeviceContext *m_context = nullptr;
    QLineEdit *m_edit = nullptr;

private slots:
    void initTestCase()
    {
        if (!XDisplayTools::available())
            QSKIP("needs an X display and xdotool");
        DeviceContext::registerMetaTypes();
        QVERIFY(m_keys.start());
        m_edit = new QLineEdit;
        m_edit->resize(400, 40);
        QVERIFY(XDisplayTools::showAndFocus(m_edit));
    }

    void cleanupTestCase() { delete m_edit; }

    void init()
    {
        m_setting.asr_typingOutputMode = 1;
        m_context = registerDevice(&m_setting);
        m_edit->clear();
        m_keys.clear();
    }

    void cleanup()
    {
        delete m_context; // null once the handler removed it
        m_context = nullptr;
        clearRegistries();
    }

    void keystrokes_data()
    {
        QTest::addColumn<QString>("oldText");
        QTest::addColumn<QString>("newText");
        QTest::addColumn<QStringList>("firstKeys");
        QTest::addColumn<int>("keyCount");
        QTest::newRow("one changed letter")
            << "abc"
            << "abd"
            << (backspaces(1) << XKeyRecorder::record(true, 0x44) << XKeyRecorder::record(false, 0x44)) << 4;
        QTest::newRow("shorter") << "abcdef"
                                 << "ab" << backspaces(4) << 8;
        // Letter case counts: the whole text is typed again from the capital H.
        QTest::newRow("case differs") << "hello wor"
                                      << "Hello world" << backspaces(9) << -1;
        QTest::newRow("emoji counts once") << "x\U0001F600"
                                           << "x" << backspaces(1) << 2;
    }
    // Backspaces over what differs, then the rest, as another client sees the keys.
    void keystrokes()
    {
        QFETCH(QString, oldText);
        QFETCH(QString, newText);
        QFETCH(QStringList, firstKeys);
        QFETCH(int, keyCount);
        m_edit->setText(oldText);
        Handle_Server handler;
        handler.typingSlot(m_context, newText, oldText);
        QTRY_COMPARE_WITH_TIMEOUT(m_edit->text(), newText, 15000);
        QVERIFY(m_keys.waitFor(firstKeys.size()));
        const QStringList records = m_keys.records();
        QCOMPARE(records.mid(0, firstKeys.size()), firstKeys);
        if (keyCount >= 0)
            QCOMPARE(records.size(), keyCount);
        QVERIFY(!records.mid(firstKeys.size()).contains(XKeyRecorder::record(true, kBackspace)));
    }

    void pasteRoute_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("byDevice");
        QTest::newRow("0: the device pastes") << 0 << true;
        QTest::newRow("2: Ctrl+V") << 2 << false;
    }
    // A paste arrives in the focused window through the clipboard and Ctrl+V, or is left to the
    // device.
    void pasteRoute()
    {
        QFETCH(int, mode);
        QFETCH(bool, byDevice);
        m_setting.asr_typingOutputMode = mode;
        auto *listener = static_cast<ProbeDeviceListener *>(m_context->listener);
        const QString text = QStringLiteral("é 中文 \U0001F600 pasted");
        Handle_Server handler;
        handler.typingSlot(m_context, text, QString());
        if (byDevice) {
            QTRY_COMPARE_WITH_TIMEOUT(listener->pastes, 1, 15000);
            QCOMPARE(QGuiApplication::clipboard()->text(), text);
            QCOMPARE(m_edit->text(), QString());
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_edit->text(), text, 15000);
        QCOMPARE(listener->pastes, 0);
        QVERIFY(m_keys.waitFor(4));
        QCOMPARE(m_keys.records().mid(0, 4),
                 (QStringList{XKeyRecorder::record(true, kControl), XKeyRecorder::record(true, kV),
                              XKeyRecorder::record(false, kV), XKeyRecorder::record(false, kControl)}));
    }

    // The device's typing node drives the handler's slots once the handler has taken the device:
    // keystrokes, a copy with its Ctrl+V, and Enter, which the device is also told of.
    void typingNodeEndToEnd()
    {
        Handle_Server handler;
        QSignalSpy entered(m_edit, &QLineEdit::returnPressed);
        handler.addDevice(m_context);
        QVERIFY(m_context->functionImpl);
        TypeImp *stage = m_context->functionImpl->typeImp().data();
        QVERIFY(stage);

        emit stage->typingSignal(m_context, QStringLiteral("typed "), QString(), QStringLiteral("typed "), -1,
                                 m_context->aliveToken());
        QTRY_COMPARE_WITH_TIMEOUT(m_edit->text(), QStringLiteral("typed "), 15000);
        emit stage->clipboard(QStringLiteral("and pasted"));
        emit stage->vkPasteSignal();
        QTRY_COMPARE_WITH_TIMEOUT(m_edit->text(), QStringLiteral("typed and pasted"), 15000);
        emit stage->typingEnterSignal(m_context, m_context->aliveToken());
        QTRY_COMPARE_WITH_TIMEOUT(entered.count(), 1, 15000);
        QCOMPARE(static_cast<ProbeDeviceListener *>(m_context->listener)->enters, 1);
        QVERIFY(m_keys.records().contains(XKeyRecorder::record(true, kReturn)));

        handler.removeDevice(m_context);
        m_context = nullptr;
    }
};

KELVARIN_TEST_MAIN(TestHandleServerTyping)
#include "tst_app_handle_server_typing_x11.moc"
