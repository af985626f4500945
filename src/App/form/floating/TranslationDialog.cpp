#include "form/floating/TranslationDialog.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "logic/businessLogic/GetwordTranslateImpl.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

TranslationDialog::TranslationDialog(int dialogType, DeviceContext *context, const QString &fromLanguageKey,
                                     const QString &toLanguageKey, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_type(dialogType),
      m_fromKey(fromLanguageKey), m_toKey(toLanguageKey), m_iconFrame(new QFrame(this)),
      m_iconButton(new QToolButton(m_iconFrame)), m_mainFrame(new QFrame(this)),
      m_title(new QLabel(m_mainFrame)), m_source(new QPlainTextEdit(m_mainFrame)),
      m_translated(new QPlainTextEdit(m_mainFrame))
{
    setObjectName(QStringLiteral("TranslationDialog"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setContext(context);

    m_iconFrame->setObjectName(QStringLiteral("iconFrame"));
    auto *iconLayout = new QVBoxLayout(m_iconFrame);
    iconLayout->setContentsMargins(0, 0, 0, 0);
    m_iconButton->setObjectName(QStringLiteral("btnIcon"));
    m_iconButton->setFixedSize(32, 32);
    iconLayout->addWidget(m_iconButton);
    connect(m_iconButton, &QToolButton::clicked, this, &TranslationDialog::expand);

    m_mainFrame->setObjectName(QStringLiteral("mainFrame"));
    m_mainFrame->setFixedSize(600, 300);
    m_source->setReadOnly(true);
    m_translated->setReadOnly(true);
    auto *mainLayout = new QVBoxLayout(m_mainFrame);
    mainLayout->addWidget(m_title);
    mainLayout->addWidget(m_source);
    mainLayout->addWidget(m_translated);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(m_iconFrame, 0, Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(m_mainFrame);
    m_mainFrame->hide();
    refreshI18nUi();
}

void TranslationDialog::setIconHidden(bool hidden)
{
    m_iconFrame->setHidden(hidden);
}

void TranslationDialog::setDialogHidden(bool hidden)
{
    m_mainFrame->setHidden(hidden);
}

bool TranslationDialog::isIconHidden() const
{
    return m_iconFrame->isHidden();
}

bool TranslationDialog::isDialogHidden() const
{
    return m_mainFrame->isHidden();
}

void TranslationDialog::refreshI18nUi()
{
    m_title->setText(LangHelper::getUIString(QStringLiteral("i18n_translate"), QStringLiteral("翻译")));
}

void TranslationDialog::setSourceText(const QString &text)
{
    m_source->setPlainText(text);
}

void TranslationDialog::setTranslatedText(const QString &text)
{
    m_translated->setPlainText(text);
}

QString TranslationDialog::sourceText() const
{
    return m_source->toPlainText();
}

QString TranslationDialog::translatedText() const
{
    return m_translated->toPlainText();
}

void TranslationDialog::translate(const QString &text, const QString &extra)
{
    m_lastTranslate = QStringList{text, extra};
    ++m_translateCount;
    QLOG_DEBUG() << "TranslationDialog::translate, text length"
                 << (text.isEmpty() ? sourceText() : text).size();
}

void TranslationDialog::expand()
{
    GetwordTranslateImpl::getInstance()->stopDialogEffect();
    setIconHidden(true);
    setDialogHidden(false);
    adjustSize();
    QScreen *screen = QGuiApplication::screenAt(geometry().center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect room = screen->availableGeometry();
        QRect frame = geometry();
        if (!room.contains(frame)) {
            frame.moveRight(qMin(frame.right(), room.right()));
            frame.moveBottom(qMin(frame.bottom(), room.bottom()));
            frame.moveLeft(qMax(frame.left(), room.left()));
            frame.moveTop(qMax(frame.top(), room.top()));
            move(frame.topLeft());
        }
    }
    emit iconClicked();
}
