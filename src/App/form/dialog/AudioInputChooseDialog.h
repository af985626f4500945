#pragma once

#include <QDialog>

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QPushButton;

// The widgets of the audio input chooser, by their object names.
struct AudioInputChooseDialogUi
{
    QLabel *label = nullptr;
    QComboBox *cbAudioInputDevices = nullptr;
    QPushButton *pbStartMeeting = nullptr;
    QPushButton *pbEndMeeting = nullptr;
    QDialogButtonBox *buttonBox = nullptr;

    void setupUi(QDialog *dialog);
};

// Lists the computer's audio inputs; the user's choice becomes the current device's input
// (its setting "audio_input_device") at once. Two buttons start and end the meeting assistant
// on the current device.
class AudioInputChooseDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AudioInputChooseDialog(QWidget *parent = nullptr);
    ~AudioInputChooseDialog() override;

    const AudioInputChooseDialogUi &form() const { return ui; }

private slots:
    void on_buttonBox_accepted();
    void on_pbStartMeeting_clicked();
    void on_pbEndMeeting_clicked();
    void on_cbAudioInputDevices_currentIndexChanged(int index);

private:
    AudioInputChooseDialogUi ui;
};
