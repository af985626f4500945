#pragma once

class AnimationButton;
class ClickableLabel;
class I18nTextEdit;
class QDialog;
class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class ZComboBox;

// The form of the translation windows: an icon frame beside the dialog frame with the language
// title bar, the source text, its buttons, the translation and its buttons. The object names
// are those the windows, the read-aloud keys and the scaler rely on.
class TranslationForm
{
public:
    // Builds the widgets on the dialog; withSend adds the send button as the last row.
    void setupUi(QDialog *dialog, bool withSend);

    QHBoxLayout *horizontalLayout = nullptr;
    QFrame *fmIcon = nullptr;
    QVBoxLayout *vltIcon = nullptr;
    ClickableLabel *lbToTranslate = nullptr;
    QFrame *fmDialog = nullptr;
    QVBoxLayout *verticalLayout = nullptr;
    QFrame *fmTitleBar = nullptr;
    QHBoxLayout *hltTitleBar = nullptr;
    ZComboBox *cbTranslationLangFrom = nullptr;
    ClickableLabel *label = nullptr;
    ZComboBox *cbTranslationLangTo = nullptr;
    QPushButton *btnClose = nullptr;
    I18nTextEdit *teText = nullptr;
    QFrame *fmButtons1 = nullptr;
    QHBoxLayout *hltButtons_2 = nullptr;
    QPushButton *btnCopySource = nullptr;
    AnimationButton *btnPlaySource = nullptr;
    QPushButton *btnTranslate = nullptr;
    QLabel *lbTranslationTitle = nullptr;
    I18nTextEdit *teTranslation = nullptr;
    QFrame *fmButtons = nullptr;
    QHBoxLayout *hltButtons = nullptr;
    QToolButton *btnTextSize = nullptr;
    QPushButton *btnCopy = nullptr;
    AnimationButton *btnPlay = nullptr;
    QPushButton *btnSend = nullptr;
};
