#pragma once

#include "device/ContextContainer.h"

#include <QWidget>

class QLabel;
class QVBoxLayout;

// The purple badge that tells which voice function a mouse key now starts. It stays where it was
// placed at construction: 40 px inside the right and bottom edges of the area under the cursor.
class MouseKeyStatusWidget : public QWidget, public ContextContainer
{
    Q_OBJECT
public:
    explicit MouseKeyStatusWidget(QWidget *parent = nullptr);

    // kind: 0 voice search, 1 voice typing, 2 translation typing; other kinds keep the icon.
    void showStatus(int kind, const QString &text);
    int kind() const { return m_kind; }
    QString text() const;
    QString iconPath() const { return m_iconPath; }

private:
    QVBoxLayout *verticalLayout;
    QLabel *label;
    QLabel *label_icon;
    int m_kind = -1;
    QString m_iconPath;
};
