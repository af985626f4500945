#include "form/floating/TypingMicDialog.h"

#include "LangHelper.h"
#include "qui/control/BarVolume.h"
#include "systems/OsHelperWin.h"
#include "util/AppHelper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

TypingMicDialog::TypingMicDialog(int functionType, bool followCaret, QWidget *parent)
    : QDialog(parent), followCaret(followCaret)
{
    setObjectName(QStringLiteral("TypingMicDialog"));
    resize(400, 54);
    setMinimumSize(200, 40);
    setMaximumSize(400, 16777215);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setWindowTitle(QString());
    setProperty("canMove", true);
    verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(10);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setSpacing(0);
    const QMargins m = horizontalLayout_2->contentsMargins();
    horizontalLayout_2->setContentsMargins(m.left(), m.top(), 0, m.bottom());
    lbMic = new QLabel(this);
    lbMic->setObjectName(QStringLiteral("lbMic"));
    lbMic->setFixedSize(40, 40);
    lbMic->setScaledContents(true);
    lbMic->setAlignment(Qt::AlignCenter);
    horizontalLayout_2->addWidget(lbMic);
    m_volume = new BarVolume(this);
    m_volume->setObjectName(QStringLiteral("volume"));
    m_volume->setFixedSize(10, 40);
    horizontalLayout_2->addWidget(m_volume);
    lbMessage = new QLabel(this);
    lbMessage->setObjectName(QStringLiteral("lbMessage"));
    lbMessage->setMinimumSize(80, 40);
    lbMessage->setMaximumSize(16777215, 40);
    QFont font = lbMessage->font();
    font.setPointSize(12);
    lbMessage->setFont(font);
    horizontalLayout_2->addWidget(lbMessage);
    lbText = new QLabel(this);
    lbText->setObjectName(QStringLiteral("lbText"));
    lbText->setMinimumSize(0, 40);
    lbText->setMaximumSize(16777215, 40);
    horizontalLayout_2->addWidget(lbText);
    horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout->addLayout(horizontalLayout_2);
    vltText = new QVBoxLayout();
    vltText->setObjectName(QStringLiteral("vltText"));
    vltText->setSpacing(0);
    vltText->setContentsMargins(10, 0, 10, vltText->contentsMargins().bottom());
    verticalLayout->addLayout(vltText);

    setFocusPolicy(Qt::NoFocus);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                   Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    setContentsMargins(0, 0, 0, 0);
    setWindowOpacity(0.8);
    setAttribute(Qt::WA_ShowWithoutActivating);
    m_volume->setStyleSheet(QStringLiteral("background:transparent"));
    m_volume->setHorizontal(false);
    m_volume->setSpace(1);
    m_volume->setPadding(1);
    m_volume->setRadius(0);
    m_volume->setBarColorStart(QColor(QStringLiteral("#0000BD")));
    m_volume->setBarColorMid(QColor(QStringLiteral("#0000CD")));
    m_volume->setBarColorEnd(QColor(QStringLiteral("#0000FF")));
    m_volume->setStep(20);
    m_volume->setValue(0);

    textLabel = new QLabel(this);
    textLabel->setWordWrap(true);
    textLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    textLabel->hide();
    vltText->insertWidget(0, textLabel);

    QString icon = QStringLiteral(":/resource/image/tip_mic.png");
    QString message;
    switch (functionType) {
    case 7:
        message = LangHelper::getUIString(QStringLiteral("yydazi "), QStringLiteral("语音打字"));
        break;
    case 8:
        icon = QStringLiteral(":/resource/image/tip_translate.png");
        message = LangHelper::getUIString(QStringLiteral("fydz"), QStringLiteral("翻译打字"));
        break;
    case 16:
        icon = QStringLiteral(":/resource/image/tip_search.png");
        message = LangHelper::getUIString(QStringLiteral("i18n_voiceSearch"), QStringLiteral("语音搜索"));
        break;
    default:
        break;
    }
    lbMic->setStyleSheet(
        QStringLiteral("QLabel {border-image:url(%1);background-repeat: no-repeat;}").arg(icon));
    lbMessage->setText(message);
    lbMessage->setStyleSheet(QStringLiteral("color:#000000"));
    textLabel->setStyleSheet(QStringLiteral("color:#000000"));

    if (followCaret) {
        connect(&positionTimer, &QTimer::timeout, this, &TypingMicDialog::timer_updatePostion);
        positionTimer.setInterval(200);
    }
}

TypingMicDialog::~TypingMicDialog() = default;

void TypingMicDialog::setMessage(const QString &text)
{
    lbMessage->setText(text);
    adjustSize();
    adjustSize();
}

void TypingMicDialog::updateText(const QString &newText)
{
    textLabel->setVisible(!newText.isEmpty());
    textLabel->setText(newText);
    adjustSize();
    adjustSize();
}

void TypingMicDialog::setVolume(int value)
{
    m_volume->setValue(value);
}

void TypingMicDialog::showDialog()
{
    m_volume->setValue(0);
    if (followCaret) {
        timer_updatePostion();
        positionTimer.start();
    }
    show();
}

void TypingMicDialog::hideDialog()
{
    if (followCaret)
        positionTimer.stop();
    hide();
    m_volume->setValue(0);
    textLabel->hide();
    textLabel->clear();
}

void TypingMicDialog::timer_updatePostion()
{
    QPoint caret;
    if (!OsHelperWin::getInstance()->caretPosition(caret)) {
        placeInCorner();
        return;
    }
    // The caret's point is used as reported; a point on no screen leaves the tip where it is.
    if (AppHelper::getCurrentScreen(&caret))
        move(caret + QPoint(5, 20));
}

void TypingMicDialog::placeInCorner()
{
    const QScreen *screen = AppHelper::getCurrentScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    move(area.left() + area.width() - width() - 40, area.top() + area.height() - height() - 40);
}

QString TypingMicDialog::message() const
{
    return lbMessage->text();
}

QString TypingMicDialog::iconStyle() const
{
    return lbMic->styleSheet();
}
