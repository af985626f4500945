#include "form/dialog/ShortcutkeyDialog.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "RunEnv.h"
#include "config/BaseSetting.h"
#include "device/DeviceContext.h"
#include "qui/control/KeyLineEdit.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

QString shortcutUiText(const QString &key, const QString &defaultText)
{
    return LangHelper::getUIString(key, defaultText);
}

QPushButton *shortcutFormButton(QWidget *parent, const char *name)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setMinimumSize(75, 23);
    button->setMaximumSize(75, 30);
    QFont font = button->font();
    font.setPointSize(9);
    button->setFont(font);
    return button;
}

} // namespace

void ShortcutkeyDialogUi::setupUi(QDialog *dialog)
{
    dialog->setObjectName(QStringLiteral("ShortcutkeyDialog"));
    dialog->resize(349, 139);
    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    widget_2 = new QWidget(dialog);
    widget_2->setObjectName(QStringLiteral("widget_2"));
    widget_2->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    widget_2->setMaximumHeight(80);
    verticalLayout_2 = new QVBoxLayout(widget_2);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    leShortcut = new KeyLineEdit(widget_2);
    leShortcut->setObjectName(QStringLiteral("leShortcut"));
    leShortcut->setMinimumHeight(30);
    leShortcut->setStyleSheet(QStringLiteral("color:#000000"));
    verticalLayout_2->addWidget(leShortcut);
    shortcutKeyGrid = new QGridLayout();
    shortcutKeyGrid->setObjectName(QStringLiteral("shortcutKeyGrid"));
    verticalLayout_2->addLayout(shortcutKeyGrid);
    verticalLayout->addWidget(widget_2);

    widget = new QWidget(dialog);
    widget->setObjectName(QStringLiteral("widget"));
    widget->setMaximumHeight(40);
    horizontalLayout = new QHBoxLayout(widget);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(3);
    horizontalLayout->setContentsMargins(3, 3, 3, 3);
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    pbOk = shortcutFormButton(widget, "pbOk");
    pbOk->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    horizontalLayout->addWidget(pbOk);
    pbCancel = shortcutFormButton(widget, "pbCancel");
    horizontalLayout->addWidget(pbCancel);
    verticalLayout->addWidget(widget);
}

ShortcutkeyDialog::ShortcutkeyDialog(bool showShortcutOptions) : QDialog(nullptr)
{
    ui.setupUi(this);
    connect(ui.pbCancel, &QPushButton::clicked, this, &ShortcutkeyDialog::reject);
    connect(ui.pbOk, &QPushButton::clicked, this, &ShortcutkeyDialog::accept);
    connect(ui.leShortcut, &KeyLineEdit::sigKeyChange, this, &ShortcutkeyDialog::onKeyChange);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    ui.leShortcut->setStyleSheet(QStringLiteral("color:#000000"));
    if (showShortcutOptions) {
        ui.leShortcut->setPlaceholderText(shortcutUiText(QStringLiteral("i18n_shortcutKeysEdit_tips"),
                                                         QStringLiteral("从下方选择或按击键盘输入快捷键")));
        initShortcutOptions();
    }
    setWindowTitle(shortcutUiText(QStringLiteral("i18n_setShortcut"), QStringLiteral("快捷键设置")));
    ui.pbOk->setText(shortcutUiText(QStringLiteral("i18n_OK"), QStringLiteral("确定")));
    ui.pbCancel->setText(shortcutUiText(QStringLiteral("cancel"), QStringLiteral("取消")));
}

ShortcutkeyDialog::~ShortcutkeyDialog() = default;

void ShortcutkeyDialog::initShortcutOptions()
{
    m_options = {
        {QStringLiteral("i18n_shortcutKeyCopy_ctrlC"), QStringLiteral("复制")},
        {QStringLiteral("i18n_shortcutKeyPaste_ctrlV"), QStringLiteral("粘贴")},
        {QStringLiteral("i18n_shortcutKeyCut_ctrlX"), QStringLiteral("剪切")},
        {QStringLiteral("i18n_shortcutKeyUndo_F5"), QStringLiteral("刷新")},
    };
    m_buttonGroup = new QButtonGroup(this);
    m_buttonGroup->setExclusive(true);
    const int columns = 4;
    const int rows = (m_options.size() + 3) / columns;
    int index = 0;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns && index < m_options.size(); ++column, ++index) {
            auto *button =
                new QRadioButton(shortcutUiText(m_options[index].first, m_options[index].second), this);
            button->setObjectName(QString::number(index));
            connect(button, &QRadioButton::clicked, this, &ShortcutkeyDialog::shortcutKeyClicked);
            ui.shortcutKeyGrid->addWidget(button, row, column);
            m_buttonGroup->addButton(button);
        }
    }
}

void ShortcutkeyDialog::setShortcut(QString settingName, QString text)
{
    m_settingName = settingName;
    ui.leShortcut->setText(text);
}

void ShortcutkeyDialog::onKeyChange(Qt::KeyboardModifiers modifiers, int key, QString keyName)
{
    m_modifiers = int(modifiers);
    m_key = key;
    m_keyName = keyName;
}

void ShortcutkeyDialog::shortcutKeyClicked()
{
    QObject *button = sender();
    if (!button)
        return;
    bool ok = false;
    const int index = button->objectName().toInt(&ok);
    if (!ok || index < 0 || index >= m_options.size())
        return;
    const QString &key = m_options[index].first;
    int code = 0;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    if (key.contains(QLatin1String("ctrlC"))) {
        code = Qt::Key_C;
        modifiers = Qt::ControlModifier;
    } else if (key.contains(QLatin1String("ctrlV"))) {
        code = Qt::Key_V;
        modifiers = Qt::ControlModifier;
    } else if (key.contains(QLatin1String("ctrlX"))) {
        code = Qt::Key_X;
        modifiers = Qt::ControlModifier;
    } else if (key.contains(QLatin1String("F5"))) {
        code = Qt::Key_F5;
    } else {
        return;
    }
    QKeyEvent press(QEvent::KeyPress, code, modifiers);
    QCoreApplication::sendEvent(ui.leShortcut, &press);
}

void ShortcutkeyDialog::accept()
{
    if (m_keyName.isEmpty()) {
        QDialog::reject();
        return;
    }
    if (m_settingName.compare(QLatin1String("mKey_shortcut_Str"), Qt::CaseInsensitive) == 0) {
        DeviceContext *device = RunEnv::currentDevice;
        if (device && device->setting) {
            device->setting->setValue(QStringLiteral("mKey_shortcut_modifiers"), m_modifiers);
            device->setting->setValue(QStringLiteral("mKey_shortcut_key"), m_key);
            device->setting->setText(QStringLiteral("mKey_shortcut_Str"), m_keyName);
            QLOG_DEBUG() << "快捷键设置 "
                         << QStringLiteral("mKey_shortcut_modifiers=%1,m_key=%2,m_keyName=%3")
                                .arg(m_modifiers)
                                .arg(m_key)
                                .arg(m_keyName);
            QLOG_DEBUG() << "mKey_shortcut_Str 快捷键设置成功";
        }
    }
    QDialog::accept();
}
