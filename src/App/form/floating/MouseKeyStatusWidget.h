#pragma once

#include "device/ContextContainer.h"

#include <QWidget>

class QLabel;

// The badge that tells which voice function a key now triggers. This form holds the kind and
// the text; the look is added on top of it.
class MouseKeyStatusWidget : public QWidget, public ContextContainer
{
    Q_OBJECT
public:
    explicit MouseKeyStatusWidget(QWidget *parent = nullptr);

    // kind: 0 voice search, 1 voice typing, 2 voice translation.
    void showStatus(int kind, const QString &text);
    int kind() const { return m_kind; }
    QString text() const;

private:
    QLabel *m_text;
    int m_kind = -1;
};
