#pragma once

#include "qui/control/WithCustomData.h"

#include <QLabel>
#include <QMouseEvent>

// A label that reacts to a press of exactly one of the left, right or middle buttons: it emits
// clicked, or, when it has a file path, opens that file (or that http/https address) with the
// desktop's default application.
class ClickableLabel : public QLabel, public WithCustomData
{
    Q_OBJECT
public:
    explicit ClickableLabel(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    QString filePath() const { return m_filePath; }
    void setFilePath(const QString &path) { m_filePath = path; }

signals:
    void clicked(QMouseEvent *event);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    QString m_filePath;
};
