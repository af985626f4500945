#include "TestMain.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "logic/businessLogic/workflow/WorkNode.h"
#include "logic/businessLogic/workflow/device/RecordWorkHandler.h"
#include "util/AppHelper.h"
#include "util/MediaHelper.h"
#include "util/SocketHelper.h"

#include <QSettings>

namespace {

// A source that the test drives: start/stop are journalled, chunks are delivered by deliver().
class ScriptedSource : public IRecordDevice
{
public:
    explicit ScriptedSource(QStringList *journal) : m_journal(journal) {}
    void start() override { *m_journal << QStringLiteral("source:start"); }
    void stop() override { *m_journal << QStringLiteral("source:stop"); }
    void setRecordCallback(IRecordCallback *callback) override { m_callback = callback; }
    void deliver(const QByteArray &chunk)
    {
        if (m_callback)
            m_callback->onRecordData(chunk);
    }

private:
    QStringList *m_journal;
    IRecordCallback *m_callback = nullptr;
};

// The follower of the device node: journals every chunk and the record it came in.
class ChainStage : public IWorkHandle
{
public:
    explicit ChainStage(QStringList *journal) : m_journal(journal) {}
    bool startHandle() override
    {
        *m_journal << QStringLiteral("chain:start");
        return true;
    }
    bool stopHandle() override
    {
        *m_journal << QStringLiteral("chain:stop");
        return true;
    }
    QSharedPointer<WorkData> messageHandle(QSharedPointer<WorkData> data) override
    {
        if (!data->isType(NodeType_Device))
            return {};
        contexts << data->context;
        *m_journal << QStringLiteral("chain:") +
                          QString::fromLatin1(*static_cast<QByteArray *>(data->payload));
        return {};
    }
    QList<DeviceContext *> contexts;

private:
    QStringList *m_journal;
};

class LevelReceiver : public IRecordStatus
{
public:
    void recordingVolume(int level) override { levels << level; }
    QList<int> levels;
};

// A chunk of 16-bit samples of one amplitude, alternating in sign; its text form is its label.
QByteArray samples(qint16 amplitude, int count)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i) {
        const qint16 v = (i % 2) ? amplitude : qint16(-amplitude);
        bytes.append(reinterpret_cast<const char *>(&v), 2);
    }
    return bytes;
}

void setSocketDataPort(const QVariant &port)
{
    {
        QSettings settings(Configurations::filePath(), QSettings::IniFormat);
        if (port.isValid())
            settings.setValue(QStringLiteral("/Setting/SocketDataPort"), port);
        else
            settings.remove(QStringLiteral("/Setting/SocketDataPort"));
    }
    Configurations::get()->load();
}

} // namespace

class TestRecordWorkNode : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QDir(AppHelper::GetAppDataPath()).removeRecursively();
        Configurations::get()->load();
    }

    void handlerStartsAndStopsTheSource()
    {
        QStringList journal;
        ScriptedSource source(&journal);
        auto handler = QSharedPointer<RecordWorkHandler>::create(&source);
        auto deviceNode = QSharedPointer<AsynWorkNode>::create(QStringLiteral("Node Start&Device"), handler);
        auto chain = QSharedPointer<WorkNode>::create(QStringLiteral("Node ASR"),
                                                      QSharedPointer<ChainStage>::create(&journal));
        deviceNode->addNext(chain);

        QVERIFY(deviceNode->start());
        QVERIFY(deviceNode->stop());
        QCOMPARE(journal, QStringList({"source:start", "chain:start", "source:stop", "chain:stop"}));

        // The node takes no input: push answers nothing and passes nothing on.
        journal.clear();
        QByteArray chunk("x");
        auto record = QSharedPointer<WorkData>::create(nullptr);
        record->nodeType = NodeType_Device;
        record->payload = &chunk;
        QVERIFY(deviceNode->push(record).isNull());
        QVERIFY(journal.isEmpty());
    }

    void chunksReachTheSocketOnlyWithAPort_data()
    {
        QTest::addColumn<QVariant>("port");
        QTest::addColumn<bool>("mirrored");
        QTest::newRow("absent") << QVariant() << false;
        QTest::newRow("zero") << QVariant(0) << false;
        QTest::newRow("negative") << QVariant(-1) << false;
        QTest::newRow("positive") << QVariant(7000) << true;
    }

    void chunksReachTheSocketOnlyWithAPort()
    {
        QFETCH(QVariant, port);
        QFETCH(bool, mirrored);
        setSocketDataPort(port);

        QStringList journal;
        ScriptedSource source(&journal);
        auto deviceNode = QSharedPointer<AsynWorkNode>::create(
            QStringLiteral("Node Start&Device"), QSharedPointer<RecordWorkHandler>::create(&source));
        auto stage = QSharedPointer<ChainStage>::create(&journal);
        deviceNode->addNext(QSharedPointer<WorkNode>::create(QStringLiteral("Node ASR"), stage));
        DeviceContext context;
        RecordCallbackAdapter callback(deviceNode);
        callback.setContext(&context);
        source.setRecordCallback(&callback);

        const QMetaObject::Connection mirror = QObject::connect(
            SocketHelper::instance(), &SocketHelper::dataVoice,
            [&journal](const QByteArray &data) { journal << QStringLiteral("socket:") + data; });
        source.deliver("one");
        source.deliver("two");
        source.deliver(QByteArray()); // an empty chunk is pushed too
        QObject::disconnect(mirror);

        const QStringList expected =
            mirrored
                ? QStringList({"socket:one", "chain:one", "socket:two", "chain:two", "socket:", "chain:"})
                : QStringList({"chain:one", "chain:two", "chain:"});
        QCOMPARE(journal, expected);
        QCOMPARE(stage->contexts, (QList<DeviceContext *>{&context, &context, &context}));
        setSocketDataPort(QVariant());
    }

    void levelOfEachChunkGoesToTheLastReceiver()
    {
        QStringList journal;
        ScriptedSource source(&journal);
        auto deviceNode = QSharedPointer<AsynWorkNode>::create(
            QStringLiteral("Node Start&Device"), QSharedPointer<RecordWorkHandler>::create(&source));
        RecordCallbackAdapter callback(deviceNode);
        source.setRecordCallback(&callback);

        // Without a receiver the chunk still passes (there is no follower here: nothing to see).
        source.deliver(samples(1000, 4));

        auto first = QSharedPointer<LevelReceiver>::create();
        auto second = QSharedPointer<LevelReceiver>::create();
        callback.setRecordStatus(first);
        source.deliver(samples(1000, 320)); // mean 1000: 60 dB
        source.deliver(QByteArray(640, '\0'));
        callback.setRecordStatus(second);
        source.deliver(samples(10, 320)); // 20 dB
        QCOMPARE(first->levels, (QList<int>{60, 0}));
        QCOMPARE(second->levels, QList<int>{20});
        QCOMPARE(MediaHelper::pcmLevelDb(samples(10, 320).constData(), 640), 20);
    }

    void chunksAreDumpedUnderId1()
    {
        Configurations::get()->setEnableRawFileSave(true);
        QVERIFY(QDir().mkpath(AppHelper::GetAppDataPath() + QStringLiteral("/record/rawdata")));
        AppHelper::openRawDataFile(1, QStringLiteral("node-dump"));
        QVERIFY(AppHelper::rawDataFile(1));
        const QString path = AppHelper::rawDataFile(1)->fileName();

        QStringList journal;
        ScriptedSource source(&journal);
        auto deviceNode = QSharedPointer<AsynWorkNode>::create(
            QStringLiteral("Node Start&Device"), QSharedPointer<RecordWorkHandler>::create(&source));
        RecordCallbackAdapter callback(deviceNode);
        source.setRecordCallback(&callback);
        source.deliver("abc");
        source.deliver("def");
        AppHelper::closeRawDataFiles();
        Configurations::get()->setEnableRawFileSave(false);

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("abcdef"));
        QVERIFY(path.endsWith(QLatin1String("node-dump.pcm")));
    }
};

KELVARIN_TEST_MAIN(TestRecordWorkNode)
#include "tst_app_record_work_node.moc"
