#include "form/tester/LogMessageModel.h"

LogMessageModel::LogMessageModel(QObject *parent) : QAbstractListModel(parent) {}

int LogMessageModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_messages.size();
}

QString LogMessageModel::displayText(const LogMessage &message)
{
    return QStringLiteral("[%1][%2] %3")
        .arg(message.source)
        .arg(message.timestamp.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")))
        .arg(message.message);
}

QVariant LogMessageModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_messages.size())
        return QVariant();
    const LogMessage &message = m_messages.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return displayText(message);
    case Qt::ToolTipRole:
        return message.message;
    case Qt::ForegroundRole:
        return message.color;
    default:
        return QVariant();
    }
}

void LogMessageModel::setMessages(const QList<LogMessage> &messages)
{
    beginResetModel();
    m_messages = messages;
    endResetModel();
}

void LogMessageModel::clear()
{
    beginResetModel();
    m_messages.clear();
    endResetModel();
}
