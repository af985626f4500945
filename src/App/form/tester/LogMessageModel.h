#pragma once

#include "form/tester/LogMessage.h"

#include <QAbstractListModel>
#include <QList>

// The messages a multi-log view shows, replaced wholesale.
class LogMessageModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit LogMessageModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    void setMessages(const QList<LogMessage> &messages);
    void clear();
    const QList<LogMessage> &messages() const { return m_messages; }

    // "[source][time] message", as a row shows it.
    static QString displayText(const LogMessage &message);

private:
    QList<LogMessage> m_messages;
};
