#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QString>

class ClickableLabel;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTextEdit;
class QTimer;
class QVBoxLayout;

struct PasteTesterUi
{
    QVBoxLayout *verticalLayout = nullptr;
    QGroupBox *groupBox = nullptr;
    QVBoxLayout *verticalLayout_2 = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    QLabel *label_2 = nullptr;
    QSpinBox *spinInterval = nullptr;
    QPushButton *btnStartTest = nullptr;
    QPushButton *btnClear = nullptr;
    QHBoxLayout *horizontalLayout_2 = nullptr;
    QLabel *label_3 = nullptr;
    QRadioButton *radioDynamicMode = nullptr;
    QRadioButton *radioCompatMode = nullptr;
    QLabel *lblWarning = nullptr;
    QLabel *label = nullptr;
    QTextEdit *textEditResult = nullptr;
    QLabel *lblStatus = nullptr;
    QGroupBox *groupBox_2 = nullptr;
    QHBoxLayout *horizontalLayout_5 = nullptr;
    ClickableLabel *lbDoc = nullptr;

    void setupUi(QDialog *dialog);
};

enum PasteMode
{
    DynamicMode = 0,
    CompatMode = 1,
    ElectronMode = 2
};

// The developer's paste test: puts "(1)" to "(10)" on the clipboard one per interval, pastes each
// into the result editor in the chosen mode (the main window's simulated Ctrl+V, the current
// device's own paste command, or none in Electron mode, where a paste can only come from outside)
// and scores what arrived. The delayed steps are single-shot timers of the dialog.
class PasteTester : public QDialog
{
    Q_OBJECT
public:
    explicit PasteTester(QWidget *parent = nullptr);
    ~PasteTester() override;

    // What the scoring found in a text: the numbers 1..total found and how often each was counted.
    struct Score
    {
        QList<int> found; // ascending
        QMap<int, int> counts;
    };
    // The four passes over the editor's text: numbers in parentheses, then bare one- or
    // two-digit numbers, then whole lines, then digit runs anywhere.
    static Score score(const QString &text, int totalNumbers);
    // The details appended after the pasted text.
    static QString details(const Score &score, int totalNumbers);
    static QString modeName(int mode);
    // Delay A (clipboard to paste) and delay B (paste to advance) for an interval.
    static int pasteDelayMs(int interval);
    static int advanceDelayMs(int interval);

    static constexpr int electronWaitMs = 3000;

private slots:
    void on_btnStartTest_clicked();
    void on_timerTick();
    void on_btnClear_clicked();
    void on_spinInterval_valueChanged(int arg1);
    void on_radioDynamicMode_toggled(bool checked);
    void on_radioCompatMode_toggled(bool checked);
    void on_radioElectronMode_toggled(bool checked);

private:
    void updateStatus();
    void doPaste();
    void pasteStep();
    void advanceStep();
    void finishRun();
    void setControlsEnabled(bool enabled);
    QString seconds() const;

    PasteTesterUi *ui;
    QTimer *tickTimer = nullptr;
    QElapsedTimer elapsedTimer;
    int currentNumber = 1;
    const int totalNumbers = 10;
    int interval = 500;
    PasteMode pasteMode = DynamicMode;
    // The delayed steps and the Electron wait, children of the dialog: they die with it.
    QTimer *pasteTimer = nullptr;
    QTimer *advanceTimer = nullptr;
    QTimer *electronWaitTimer = nullptr;
};
