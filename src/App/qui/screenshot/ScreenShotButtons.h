#pragma once

#include "device/ContextContainer.h"
#include "qui/screenshot/ScreenShotScreen.h"

#include <QPointer>
#include <QWidget>

class QFrame;
class QHBoxLayout;
class QPushButton;
class QSpacerItem;
class QVBoxLayout;
class TranslationDialog;

// The toolbar under a selection: translate, save, cancel and confirm (copy). Ask-AI and
// generate-similar exist in the form but stay hidden.
class ScreenShotButtons : public QWidget, public ContextContainer
{
    Q_OBJECT
public:
    struct Form
    {
        QVBoxLayout *vltMain = nullptr;
        QFrame *fmTitleBarS = nullptr;
        QHBoxLayout *hlt = nullptr;
        QFrame *fnButtons = nullptr;
        QHBoxLayout *horizontalLayout = nullptr;
        QPushButton *btnAskAi = nullptr;
        QPushButton *btnGenSim = nullptr;
        QPushButton *btnTranslate = nullptr;
        QPushButton *btnSave = nullptr;
        QPushButton *btnCancel = nullptr;
        QPushButton *btnConfirm = nullptr;
        QFrame *fmTranlation = nullptr;
        QHBoxLayout *hltTranslation = nullptr;
    };

    explicit ScreenShotButtons(QWidget *parent = nullptr);
    ~ScreenShotButtons() override;

    void setScreen(ScreenShotScreen *screen);
    // The translation dialog this toolbar uses; null before its first translation.
    TranslationDialog *dialog() const { return translationDialog; }
    const Form &form() const { return *ui; }

    // The one translation dialog of the selection screens, made on first use; null until then.
    static TranslationDialog *sharedDialog();

signals:
    // image lives only during the emission.
    void catchSreenShot(ScreenShotScreen::ActionType type, const QPixmap *image);

public slots:
    void btnAskAi_clicked();
    void btnGenSim_clicked();
    void btnCancel_clicked();
    void btnConfirm_clicked();
    void btnSave_clicked();
    void btnTranslate_clicked();

private:
    void setupUi();
    void placeDialog();

    Form *ui;
    QPointer<TranslationDialog> translationDialog;
    QPointer<ScreenShotScreen> screen;
};
