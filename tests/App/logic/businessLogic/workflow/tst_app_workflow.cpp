#include "LogCapture.h"
#include "TestMain.h"
#include "logic/businessLogic/AsrEngine/IAsrEngine.h"
#include "logic/businessLogic/workflow/IRecordStatus.h"
#include "logic/businessLogic/workflow/WorkNode.h"
#include "util/LogStat.h"

using KelvarinTest::LogCapture;

namespace {

// A stage that writes what happens to it into a shared journal.
class JournalStage : public IWorkHandle
{
public:
    JournalStage(QString name, QStringList *journal, NodeType accepts = NodeType_Unknown)
        : m_name(std::move(name)), m_journal(journal), m_accepts(accepts)
    {}
    bool startHandle() override
    {
        *m_journal << m_name + QStringLiteral(":start");
        return false; // results are not looked at
    }
    bool stopHandle() override
    {
        *m_journal << m_name + QStringLiteral(":stop");
        return false;
    }
    QSharedPointer<WorkData> messageHandle(QSharedPointer<WorkData> data) override
    {
        if (m_accepts != NodeType_Unknown && !data->isType(m_accepts))
            return {};
        *m_journal << QStringLiteral("%1:push:%2").arg(m_name).arg(reinterpret_cast<quintptr>(data.data()));
        return answer;
    }
    QSharedPointer<WorkData> answer;

private:
    QString m_name;
    QStringList *m_journal;
    NodeType m_accepts;
};

} // namespace

class TestWorkflow : public QObject
{
    Q_OBJECT
private slots:
    void chainStartsAndStopsDepthFirst();
    void followersGetOneRecordInOrder();
    void pushAnswersAndPushNextAlwaysTrue();
    void emptyFollowerRefused();
    void outputStageRefusesOtherTypes_data();
    void outputStageRefusesOtherTypes();
    void clearNextDropsFollowers();
};

void TestWorkflow::chainStartsAndStopsDepthFirst()
{
    QStringList journal;
    auto source = QSharedPointer<AsynWorkNode>::create(
        QStringLiteral("Node Start&Device"),
        QSharedPointer<JournalStage>::create(QStringLiteral("source"), &journal));
    auto asr = QSharedPointer<AsynWorkNode>::create(
        QStringLiteral("Node ASR"), QSharedPointer<JournalStage>::create(QStringLiteral("asr"), &journal));
    auto output = QSharedPointer<WorkNode>::create(
        QStringLiteral("Node Typing"),
        QSharedPointer<JournalStage>::create(QStringLiteral("typing"), &journal));
    source->addNext(asr);
    asr->addNext(output);

    for (const IWorkNode *node :
         {static_cast<IWorkNode *>(source.data()), static_cast<IWorkNode *>(asr.data()),
          static_cast<IWorkNode *>(output.data())})
        QCOMPARE(node->state(), int(IWorkNode::Created));

    QVERIFY(source->start());
    QCOMPARE(journal, QStringList({"source:start", "asr:start", "typing:start"}));
    QCOMPARE(source->state(), 0);
    QCOMPARE(asr->state(), 0);
    QCOMPARE(output->state(), 0);

    journal.clear();
    QVERIFY(source->stop());
    QCOMPARE(journal, QStringList({"source:stop", "asr:stop", "typing:stop"}));
    QCOMPARE(source->state(), 2);
    QCOMPARE(output->state(), 2);
}

void TestWorkflow::followersGetOneRecordInOrder()
{
    QStringList journal;
    WorkNode node(QStringLiteral("Node ASR"),
                  QSharedPointer<JournalStage>::create(QStringLiteral("asr"), &journal));
    node.addNext(QSharedPointer<WorkNode>::create(
        QStringLiteral("first"), QSharedPointer<JournalStage>::create(QStringLiteral("first"), &journal)));
    node.addNext(QSharedPointer<WorkNode>::create(
        QStringLiteral("second"), QSharedPointer<JournalStage>::create(QStringLiteral("second"), &journal)));

    auto record = QSharedPointer<WorkData>::create(nullptr);
    QCOMPARE(record->nodeType, NodeType_Unknown);
    QByteArray pcm(1280, 'a');
    record->nodeType = NodeType_Device;
    record->payload = &pcm;
    QVERIFY(node.pushNext(record));
    const QString id = QString::number(reinterpret_cast<quintptr>(record.data()));
    QCOMPARE(journal, QStringList({"first:push:" + id, "second:push:" + id}));
}

void TestWorkflow::pushAnswersAndPushNextAlwaysTrue()
{
    QStringList journal;
    auto stage = QSharedPointer<JournalStage>::create(QStringLiteral("stage"), &journal);
    stage->answer = QSharedPointer<WorkData>::create(nullptr);
    WorkNode node(QStringLiteral("n"), stage);
    auto record = QSharedPointer<WorkData>::create(nullptr);
    QCOMPARE(node.push(record), stage->answer);
    QCOMPARE(node.handle(), QSharedPointer<IWorkHandle>(stage));

    // No follower at all, then a follower that answers nothing.
    QVERIFY(node.pushNext(record));
    node.addNext(QSharedPointer<WorkNode>::create(
        QStringLiteral("quiet"), QSharedPointer<JournalStage>::create(QStringLiteral("quiet"), &journal)));
    QVERIFY(node.pushNext(record));
}

void TestWorkflow::emptyFollowerRefused()
{
    QStringList events;
    LogStat::instance()->setSink([&events](const QString &text, QsLogging::Level) { events << text; });
    LogCapture log;
    QStringList journal;
    WorkNode node(QStringLiteral("n"), QSharedPointer<JournalStage>::create(QStringLiteral("n"), &journal));
    node.addNext(QSharedPointer<WorkNode>::create(
        QStringLiteral("a"), QSharedPointer<JournalStage>::create(QStringLiteral("a"), &journal)));
    node.addNext(QSharedPointer<IWorkNode>());
    LogStat::instance()->setSink(nullptr);

    QCOMPARE(node.nextNodes().size(), 1);
    QCOMPARE(log.linesAt(QsLogging::ErrorLevel, QStringLiteral("pIWorkNode can not be null")).size(), 1);
    QCOMPARE(events, QStringList({"pIWorkNode can not be null "}));
}

void TestWorkflow::outputStageRefusesOtherTypes_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("line");
    QTest::newRow("device record") << int(NodeType_Device) << false
                                   << "Expected data type is: NodeType_Asr , but it is: NodeType_Device";
    QTest::newRow("fresh record") << int(NodeType_Unknown) << false
                                  << "Expected data type is: NodeType_Asr , but it is: NodeType_Unknown";
    QTest::newRow("result record") << int(NodeType_Asr) << true << QString();
}

void TestWorkflow::outputStageRefusesOtherTypes()
{
    QFETCH(int, type);
    QFETCH(bool, taken);
    QFETCH(QString, line);
    QStringList journal;
    WorkNode output(QStringLiteral("Node Typing"),
                    QSharedPointer<JournalStage>::create(QStringLiteral("typing"), &journal, NodeType_Asr));
    AsrResult result;
    auto record = QSharedPointer<WorkData>::create(nullptr);
    record->nodeType = static_cast<NodeType>(type);
    record->payload = &result;
    LogCapture log;
    QVERIFY(output.push(record).isNull());
    QCOMPARE(journal.size(), taken ? 1 : 0);
    if (!line.isEmpty())
        QCOMPARE(log.linesAt(QsLogging::DebugLevel, line).size(), 1);
}

void TestWorkflow::clearNextDropsFollowers()
{
    QStringList journal;
    WorkNode node(QStringLiteral("Node ASR"),
                  QSharedPointer<JournalStage>::create(QStringLiteral("asr"), &journal));
    auto follower = QSharedPointer<WorkNode>::create(
        QStringLiteral("Node Typing"),
        QSharedPointer<JournalStage>::create(QStringLiteral("typing"), &journal));
    QWeakPointer<WorkNode> watch = follower;
    node.addNext(follower);
    follower.reset();
    QVERIFY(!watch.isNull());
    node.clearNext();
    QVERIFY(watch.isNull());
    QVERIFY(node.nextNodes().isEmpty());
}

KELVARIN_TEST_MAIN(TestWorkflow)
#include "tst_app_workflow.moc"
