#pragma once

#include <QDialog>
#include <QPair>
#include <QString>
#include <QVector>

class KeyLineEdit;
class QButtonGroup;
class QGridLayout;
class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

// The widgets of the shortcut editor, by their object names.
struct ShortcutkeyDialogUi
{
    QVBoxLayout *verticalLayout = nullptr;
    QWidget *widget_2 = nullptr;
    QVBoxLayout *verticalLayout_2 = nullptr;
    KeyLineEdit *leShortcut = nullptr;
    QGridLayout *shortcutKeyGrid = nullptr;
    QWidget *widget = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    QPushButton *pbOk = nullptr;
    QPushButton *pbCancel = nullptr;

    void setupUi(QDialog *dialog);
};

// Edits the key combination of a device's custom shortcut, typed on the keyboard or picked
// from ready-made combinations; confirming for "mKey_shortcut_Str" writes it into the current
// device's settings.
class ShortcutkeyDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ShortcutkeyDialog(bool showShortcutOptions);
    ~ShortcutkeyDialog() override;

    // Shows the setting's current value; nothing counts as captured yet.
    void setShortcut(QString settingName, QString text);
    void onKeyChange(Qt::KeyboardModifiers modifiers, int key, QString keyName);
    QString keyName() const { return m_keyName; }
    int modifiers() const { return m_modifiers; }
    int key() const { return m_key; }

    const ShortcutkeyDialogUi &form() const { return ui; }

public slots:
    void shortcutKeyClicked();
    void accept() override;

private:
    void initShortcutOptions();

    ShortcutkeyDialogUi ui;
    int m_modifiers = 0;
    int m_key = 0;
    QString m_keyName;
    QString m_settingName;
    QVector<QPair<QString, QString>> m_options;
    QButtonGroup *m_buttonGroup = nullptr;
};
