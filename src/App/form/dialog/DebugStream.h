#pragma once

#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>

// The output of a tester window: plain text inserted into a text pane at the pane's text cursor
// (the end unless the user moved it). Switches the pane's line wrapping off. A pane that is gone
// takes nothing.
class DebugStream : public QObject
{
    Q_OBJECT
public:
    explicit DebugStream(QPlainTextEdit *pane);

    void write(const QString &text);
    DebugStream &operator<<(const QString &text)
    {
        write(text);
        return *this;
    }

    QPlainTextEdit *pane() const { return m_pane; }

private:
    QPointer<QPlainTextEdit> m_pane;
};
