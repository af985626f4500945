#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class ImageSwitch;

// A list row: an icon, a name and an on/off switch at the right end.
class IconCheckBoxItem : public QWidget
{
    Q_OBJECT
public:
    explicit IconCheckBoxItem(QWidget *parent = nullptr);

    // Fills the row. An executable file shows its program icon, any other file its scaled picture.
    void setData(const QString &iconPath, const QString &label, bool enabled, QSize iconSize);
    QString label() const;
    QString iconPath() const { return m_iconPath; }

    QLabel *iconLabel() const { return m_lbAppIcon; }
    ImageSwitch *switchButton() const { return m_cbEnable; }

signals:
    void checkedChanged(bool checked, QString iconPath, QString label);

private:
    QVBoxLayout *m_verticalLayout = nullptr;
    QHBoxLayout *m_hlt2 = nullptr;
    QLabel *m_lbAppIcon = nullptr;
    QLabel *m_lbAppName = nullptr;
    ImageSwitch *m_cbEnable = nullptr;
    QString m_iconPath;
};
