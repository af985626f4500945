#pragma once

#include <QLabel>

// The recording dot of the meeting float ball: a faint red disc with an opaque inner dot while
// statusOn is set.
class RecordLabel : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(bool statusOn READ statusOn WRITE setStatusOn)
public:
    explicit RecordLabel(QWidget *parent = nullptr);

    bool statusOn() const { return m_statusOn; }
    // Stores the status and repaints.
    void setStatusOn(bool on);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_statusOn = false;
};
