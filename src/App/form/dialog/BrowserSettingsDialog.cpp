#include "form/dialog/BrowserSettingsDialog.h"

#include "LangHelper.h"

#include <QCheckBox>
#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

const QString EnableGpuKey = QStringLiteral("enableGpu");

QPushButton *browserFormButton(QWidget *parent, const char *name, const QString &text)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setMinimumWidth(90);
    button->setMaximumWidth(126);
    return button;
}

} // namespace

void BrowserSettingsDialogUi::setupUi(QDialog *dialog)
{
    dialog->setObjectName(QStringLiteral("BrowserSettingsDialog"));
    dialog->resize(278, 113);
    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    BrowserSettingwidget = new QWidget(dialog);
    BrowserSettingwidget->setObjectName(QStringLiteral("BrowserSettingwidget"));
    gridLayout = new QGridLayout(BrowserSettingwidget);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    setGpuEnablelbel =
        new QLabel(LangHelper::getUIString(QStringLiteral("i18n_enable_gpu"), QStringLiteral("开启GPU加速")),
                   BrowserSettingwidget);
    setGpuEnablelbel->setObjectName(QStringLiteral("setGpuEnablelbel"));
    gridLayout->addWidget(setGpuEnablelbel, 0, 0);
    isEnableGpuCheckBox = new QCheckBox(BrowserSettingwidget);
    isEnableGpuCheckBox->setObjectName(QStringLiteral("isEnableGpuCheckBox"));
    gridLayout->addWidget(isEnableGpuCheckBox, 0, 1);
    verticalLayout->addWidget(BrowserSettingwidget);

    buttonsWidget = new QWidget(dialog);
    buttonsWidget->setObjectName(QStringLiteral("buttonsWidget"));
    buttonsWidget->setMinimumHeight(28);
    buttonsWidget->setMaximumHeight(36);
    horizontalLayout = new QHBoxLayout(buttonsWidget);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setContentsMargins(0, 2, 0, 2);
    horizontalLayout->addItem(new QSpacerItem(28, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    ok = browserFormButton(buttonsWidget, "ok",
                           LangHelper::getUIString(QStringLiteral("i18n_OK"), QStringLiteral("确定")));
    horizontalLayout->addWidget(ok);
    cancel = browserFormButton(buttonsWidget, "cancel",
                               LangHelper::getUIString(QStringLiteral("cancel"), QStringLiteral("取消")));
    horizontalLayout->addWidget(cancel);
    horizontalLayout->addItem(new QSpacerItem(28, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout->addWidget(buttonsWidget);

    dialog->setWindowTitle(LangHelper::getUIString(QStringLiteral("rjsz"), QStringLiteral("软件设置")));
    dialog->setStyleSheet(QStringLiteral(
        "QDialog#BrowserSettingsDialog {    background-color: #ffffff;}QCheckBox#isEnableGpuCheckBox {    "
        "color: "
        "#007AFF;}QPushButton#ok, QPushButton#cancel {    background: none;    border: 1px solid #f8811f;    "
        "border-radius: 5px;    font-size: 14px;}QPushButton#cancel {    border: 1px solid "
        "#808080;}QPushButton#ok:hover {    color: #f8811f;    border-color: #f8811f;    font-size: 14px;}"));
}

BrowserSettingsDialog::BrowserSettingsDialog(QWidget *parent) : QDialog(parent)
{
    ui.setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    connect(ui.ok, &QPushButton::clicked, this, &BrowserSettingsDialog::okClicked);
    connect(ui.cancel, &QPushButton::clicked, this, &BrowserSettingsDialog::reject);
}

BrowserSettingsDialog::~BrowserSettingsDialog() = default;

void BrowserSettingsDialog::loadEnableGpu()
{
    if (!paramMap.contains(EnableGpuKey))
        return;
    ui.isEnableGpuCheckBox->setChecked(paramMap.value(EnableGpuKey).toInt() != 0);
}

void BrowserSettingsDialog::okClicked()
{
    paramMap.insert(EnableGpuKey,
                    ui.isEnableGpuCheckBox->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    emit updateBrowserSetting(paramMap);
    qDebug() << " updateBrowserSetting  ok";
    accept();
}
