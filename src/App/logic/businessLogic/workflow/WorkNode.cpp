#include "WorkNode.h"

#include "QsLog.h"

WorkNode::WorkNode(const QString &name, QSharedPointer<IWorkHandle> handle)
    : IWorkNode(name), m_handle(std::move(handle))
{
    Q_ASSERT(m_handle);
}

void WorkNode::addNext(QSharedPointer<IWorkNode> node)
{
    if (!node) {
        const QString text = QStringLiteral("pIWorkNode can not be null");
        QLOG_ERROR() << qUtf8Printable(text);
        return;
    }
    QMutexLocker lock(&m_nextMutex);
    m_next.append(std::move(node));
}

void WorkNode::clearNext()
{
    QVector<QSharedPointer<IWorkNode>> dropped;
    {
        QMutexLocker lock(&m_nextMutex);
        dropped.swap(m_next);
    }
    // The former followers may be destroyed here, outside the lock.
}

QVector<QSharedPointer<IWorkNode>> WorkNode::nextNodes() const
{
    QMutexLocker lock(&m_nextMutex);
    return m_next;
}

bool WorkNode::start()
{
    m_handle->startHandle();
    const auto next = nextNodes();
    for (const auto &node : next)
        node->start();
    m_state.store(Running);
    return true;
}

bool WorkNode::stop()
{
    m_handle->stopHandle();
    const auto next = nextNodes();
    for (const auto &node : next)
        node->stop();
    m_state.store(Stopped);
    return true;
}

QSharedPointer<WorkData> WorkNode::push(QSharedPointer<WorkData> data)
{
    return m_handle->messageHandle(std::move(data));
}

bool WorkNode::pushNext(QSharedPointer<WorkData> data)
{
    const auto next = nextNodes();
    for (const auto &node : next)
        node->push(data);
    return true;
}
