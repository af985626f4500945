#include "form/dialog/AudioInputChooseDialog.h"

#include "QsLog.h"
#include "RunEnv.h"
#include "config/BaseSetting.h"
#include "device/DeviceContext.h"
#include "logic/businessLogic/FunctionImpl.h"

#include <QAudioDeviceInfo>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

QString audioListText(const QStringList &items)
{
    return items.join(QStringLiteral(", "));
}

QString audioListText(const QList<int> &items)
{
    QStringList texts;
    for (int item : items)
        texts << QString::number(item);
    return audioListText(texts);
}

// Starts or stops the invokeMeeting assistant of the current device; nothing without a device or
// before its dispatcher exists.
void invokeMeeting(KelvarinFunctionFlag flag, const QString &message)
{
    DeviceContext *device = RunEnv::currentDevice;
    if (!device)
        return;
    if (!device->functionImpl) {
        QLOG_WARN() << "invokeMeeting: the device's functions are not set up yet";
        return;
    }
    device->functionImpl->invokeFunction(KA_Chat, flag, message);
}

} // namespace

void AudioInputChooseDialogUi::setupUi(QDialog *dialog)
{
    dialog->setObjectName(QStringLiteral("AudioInputChooseDialog"));
    dialog->resize(400, 300);
    dialog->setWindowTitle(QStringLiteral("Dialog"));
    label = new QLabel(QStringLiteral("麦克风"), dialog);
    label->setObjectName(QStringLiteral("label"));
    label->setGeometry(30, 70, 61, 16);
    cbAudioInputDevices = new QComboBox(dialog);
    cbAudioInputDevices->setObjectName(QStringLiteral("cbAudioInputDevices"));
    cbAudioInputDevices->setGeometry(110, 60, 261, 31);
    pbStartMeeting = new QPushButton(QStringLiteral("开始会议"), dialog);
    pbStartMeeting->setObjectName(QStringLiteral("pbStartMeeting"));
    pbStartMeeting->setGeometry(60, 140, 75, 31);
    pbEndMeeting = new QPushButton(QStringLiteral("结束会议"), dialog);
    pbEndMeeting->setObjectName(QStringLiteral("pbEndMeeting"));
    pbEndMeeting->setGeometry(210, 140, 75, 31);
    buttonBox = new QDialogButtonBox(dialog);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    buttonBox->setGeometry(30, 240, 341, 32);
    buttonBox->setOrientation(Qt::Horizontal);
    buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(buttonBox, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttonBox, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
}

AudioInputChooseDialog::AudioInputChooseDialog(QWidget *parent) : QDialog(parent)
{
    ui.setupUi(this);
    // Filling the list selects nothing for the user: only a choice made afterwards is stored.
    {
        const QSignalBlocker blocker(ui.cbAudioInputDevices);
        for (const QAudioDeviceInfo &info : QAudioDeviceInfo::availableDevices(QAudio::AudioInput)) {
            // A nameless entry (the sound system's placeholder when it has no inputs) cannot be chosen.
            if (info.deviceName().isEmpty())
                continue;
            QLOG_DEBUG() << "Device Name:" << info.deviceName();
            QLOG_DEBUG() << "Supported Codecs:" << audioListText(info.supportedCodecs());
            QLOG_DEBUG() << "Supported Sample Rates:" << audioListText(info.supportedSampleRates());
            QLOG_DEBUG() << "Is Default Input Device:"
                         << (info == QAudioDeviceInfo::defaultInputDevice() ? "true" : "false");
            QLOG_DEBUG() << "--------------------------------------";
            ui.cbAudioInputDevices->addItem(info.deviceName());
        }
        DeviceContext *device = RunEnv::currentDevice;
        const int current = device && device->setting
                                ? ui.cbAudioInputDevices->findText(
                                      device->setting->read(QStringLiteral("audio_input_device")).toString())
                                : -1;
        ui.cbAudioInputDevices->setCurrentIndex(current);
    }
    QMetaObject::connectSlotsByName(this);
}

AudioInputChooseDialog::~AudioInputChooseDialog() = default;

void AudioInputChooseDialog::on_buttonBox_accepted() {}

void AudioInputChooseDialog::on_pbStartMeeting_clicked()
{
    invokeMeeting(KF_Start, QStringLiteral("start chat"));
}

void AudioInputChooseDialog::on_pbEndMeeting_clicked()
{
    invokeMeeting(KF_Stop, QStringLiteral("stop chat"));
}

void AudioInputChooseDialog::on_cbAudioInputDevices_currentIndexChanged(int index)
{
    if (index < 0)
        return;
    const QString name = ui.cbAudioInputDevices->itemText(index);
    QLOG_DEBUG() << "Selected Input Device:" << name;
    // The choice belongs to the current device alone, never to the product record its siblings share.
    DeviceContext *device = RunEnv::currentDevice;
    if (!device || !device->setting) {
        QLOG_WARN() << "Audio input chosen without a current device's settings; not stored";
        return;
    }
    device->setting->setText(QStringLiteral("audio_input_device"), name);
}
