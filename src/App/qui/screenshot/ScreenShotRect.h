#pragma once

#include <QObject>
#include <QRectF>
#include <QString>

class QPainter;

// The size box of a selection: its text ("W * H") in a dark box whose lower left corner sits on
// a point.
class ScreenShotRect : public QObject
{
    Q_OBJECT
public:
    explicit ScreenShotRect(const QRectF &rect = QRectF(), QObject *parent = nullptr);
    ~ScreenShotRect() override;

    // The box 71 x 21 with its lower left corner on p.
    void moveTo(const QPointF &p);
    void setText(const QString &text);
    void paint(QPainter *painter);

    QRectF rect() const { return m_rect; }
    QString text() const { return m_text; }

private:
    QRectF m_rect;
    QString m_text;
};
