#include "form/dialog/DeviceInfoShowDialog.h"

#include "LangHelper.h"
#include "qui/Toast.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

const char *const DeviceInfoButtonStyle =
    "QPushButton {color: #3399FF;font-size: 12px;border: none;background-color: transparent;}"
    "QPushButton:hover {color: #3399FF;font-size: 16px;border: none;background-color: transparent;}"
    "QPushButton:hover {font-size: 12px;}";
const char *const DeviceInfoLabelStyle =
    "QLabel {border: none;background-color: transparent;color: black;font-size: 12px;}";

template <typename W> W *deviceInfoWidget(QWidget *parent, const char *name, const QString &text)
{
    auto *widget = new W(parent);
    widget->setObjectName(QLatin1String(name));
    QFont font = widget->font();
    font.setPointSize(10);
    widget->setFont(font);
    widget->setText(text);
    return widget;
}

void copyDeviceText(const QString &text)
{
    QApplication::clipboard()->setText(text);
    Toast::showTip(
        0, LangHelper::getUIString(QStringLiteral("i18n_copy_success"), QStringLiteral("复制成功")), 1000);
}

} // namespace

void DeviceInfoShowDialogUi::setupUi(QDialog *dialog)
{
    dialog->setObjectName(QStringLiteral("DeviceInfoShowDialog"));
    dialog->resize(401, 113);
    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    titleLabel = deviceInfoWidget<QLabel>(dialog, "titleLabel", QStringLiteral("设备信息:"));
    verticalLayout->addWidget(titleLabel);
    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    ItemLabel = deviceInfoWidget<QLabel>(dialog, "ItemLabel", QStringLiteral("设备SN值"));
    horizontalLayout->addWidget(ItemLabel);
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    copyBtn = deviceInfoWidget<QPushButton>(
        dialog, "copyBtn", LangHelper::getUIString(QStringLiteral("i18n_copy"), QStringLiteral("复制")));
    horizontalLayout->addWidget(copyBtn);
    verticalLayout->addLayout(horizontalLayout);
    titleLabel_code = deviceInfoWidget<QLabel>(dialog, "titleLabel_code", QStringLiteral("三合一码"));
    verticalLayout->addWidget(titleLabel_code);
    horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    ItemLabel_code = deviceInfoWidget<QLabel>(dialog, "ItemLabel_code", QStringLiteral("三合一码"));
    horizontalLayout_2->addWidget(ItemLabel_code);
    horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    copyBtn_code = deviceInfoWidget<QPushButton>(dialog, "copyBtn_code", QStringLiteral("复制"));
    horizontalLayout_2->addWidget(copyBtn_code);
    verticalLayout->addLayout(horizontalLayout_2);

    for (QPushButton *button : {copyBtn, copyBtn_code})
        button->setStyleSheet(QLatin1String(DeviceInfoButtonStyle));
    for (QLabel *label : {titleLabel, ItemLabel, titleLabel_code, ItemLabel_code})
        label->setStyleSheet(QLatin1String(DeviceInfoLabelStyle));
    dialog->setWindowTitle(QString());
}

DeviceInfoShowDialog::DeviceInfoShowDialog(QWidget *parent) : QDialog(parent)
{
    ui.setupUi(this);
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(windowFlags() & ~(Qt::WindowContextHelpButtonHint | Qt::WindowMinimizeButtonHint |
                                     Qt::WindowMaximizeButtonHint));
    connect(ui.copyBtn, &QPushButton::clicked, this, &DeviceInfoShowDialog::onCopyClicked);
    connect(ui.copyBtn_code, &QPushButton::clicked, this, &DeviceInfoShowDialog::onCodeCopyClicked);
}

DeviceInfoShowDialog::~DeviceInfoShowDialog() = default;

void DeviceInfoShowDialog::setDeviceSn(QString title, QString value)
{
    ui.titleLabel->setText(title);
    ui.ItemLabel->setText(value);
}

void DeviceInfoShowDialog::setCode(QString title, QString value)
{
    ui.titleLabel_code->setText(title);
    ui.ItemLabel_code->setText(value);
}

void DeviceInfoShowDialog::onCopyClicked()
{
    copyDeviceText(ui.ItemLabel->text());
}

void DeviceInfoShowDialog::onCodeCopyClicked()
{
    copyDeviceText(ui.ItemLabel_code->text());
}

void DeviceInfoShowDialog::closeEvent(QCloseEvent *event)
{
    hide();
    event->ignore();
}
