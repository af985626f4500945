#include "qui/control/KeyLineEdit.h"

#include "LangHelper.h"
#include "qui/Toast.h"
#include "systems/OsHelperWin.h"

#include <QDebug>
#include <QKeyEvent>
#include <QKeySequence>
#include <QSet>

namespace {

// Shortcut names taken by edits in function-key mode, for the whole process.
QSet<QString> &takenFunctionKeys()
{
    static QSet<QString> taken;
    return taken;
}

void refuseKey(const QString &key, const QString &defaultText)
{
    Toast::showTip(1, LangHelper::getUIString(key, defaultText), 2000);
}

} // namespace

KeyLineEdit::KeyLineEdit(QWidget *parent) : QLineEdit(parent)
{
    setReadOnly(true);
    setFocusPolicy(Qt::StrongFocus);
    setInputMethodHints(Qt::ImhNone);
    setText(QString());
}

KeyLineEdit::~KeyLineEdit()
{
    // Deleted while focused: no focus-out reaches this class any more.
    pauseHook(false);
}

void KeyLineEdit::setKey(int key)
{
    if (key != Qt::Key_unknown)
        m_key = key;
}

void KeyLineEdit::pauseHook(bool paused)
{
    if (!paused && !m_hookPaused)
        return;
    m_hookPaused = paused;
    OsHelperWin::getInstance()->pauseKeyHook(paused);
}

void KeyLineEdit::focusInEvent(QFocusEvent *event)
{
    pauseHook(true);
    qDebug() << "KeyLineEdit::focusInEvent";
    QLineEdit::focusInEvent(event);
}

void KeyLineEdit::focusOutEvent(QFocusEvent *event)
{
    pauseHook(false);
    qDebug() << "KeyLineEdit::focusOutEvent";
    QLineEdit::focusOutEvent(event);
}

void KeyLineEdit::hideEvent(QHideEvent *event)
{
    pauseHook(false);
    QLineEdit::hideEvent(event);
}

void KeyLineEdit::keyPressEvent(QKeyEvent *event)
{
    if (m_combinationMode)
        combinationKey(event);
    else
        functionKey(event);
}

void KeyLineEdit::combinationKey(QKeyEvent *event)
{
    const int k = event->key();
    switch (k) {
    case Qt::Key_F20:
    case Qt::Key_unknown:
    case Qt::Key_Space:
        return;
    case Qt::Key_Backspace:
    case Qt::Key_Return:
        m_key = Qt::Key_unknown;
        setText(QString());
        return;
    case Qt::Key_Control:
    case Qt::Key_Shift:
    case Qt::Key_Alt:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_CapsLock:
    case Qt::Key_Escape:
        qDebug() << QKeySequence(k).toString();
        return;
    default:
        break;
    }

    const Qt::KeyboardModifiers modifiers = event->modifiers();
    int code = k;
    if (modifiers & Qt::ShiftModifier)
        code += Qt::SHIFT;
    if (modifiers & Qt::ControlModifier)
        code += Qt::CTRL;
    if (modifiers & Qt::AltModifier)
        code += Qt::ALT;
    const bool withModifier = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const bool letter = k >= Qt::Key_A && k <= Qt::Key_Z;
    const bool digit = k >= Qt::Key_0 && k <= Qt::Key_9;
    if (withModifier && !letter) {
        refuseKey(QStringLiteral("i18n_kjjbzcsz"), QStringLiteral("快捷键不支持数字！"));
        return;
    }
    if (!withModifier && (letter || digit)) {
        refuseKey(QStringLiteral("kjjbzc"), QStringLiteral("快捷键不支持单独数字或者字母！"));
        return;
    }
    const QString name = QKeySequence(code).toString(QKeySequence::NativeText);
    setText(name);
    qDebug() << "按键：" << code;
    m_key = k;
    emit sigKeyChange(modifiers, k, name);
}

void KeyLineEdit::functionKey(QKeyEvent *event)
{
    const int k = event->key();
    const bool ctrlTaken = m_ctrlTaken;
    m_ctrlTaken = false;
    if (k != Qt::Key_Control && (k < Qt::Key_F1 || k > Qt::Key_F12)) {
        refuseKey(QStringLiteral("i18n_kjjznsz"), QStringLiteral("快捷键只能设置F1-F12或者ctrl！"));
        return;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const int code = (modifiers & Qt::ControlModifier) ? int(Qt::CTRL) : k;
    QString name = QKeySequence(code).toString(QKeySequence::NativeText);
    if (name.startsWith(QStringLiteral("Ctrl+")))
        name.replace(QStringLiteral("Ctrl+"), QStringLiteral("Ctrl"));
    QSet<QString> &taken = takenFunctionKeys();
    const bool completesCtrl = ctrlTaken && k != Qt::Key_Control && name == text();
    if (taken.contains(name) && !completesCtrl) {
        refuseKey(QStringLiteral("i18n_dqrjct"), QStringLiteral("当前热键冲突"));
        qDebug() << "当前热键冲突" << QKeySequence(k).toString(QKeySequence::NativeText);
        return;
    }
    taken.remove(text());
    taken.insert(name);
    setText(name);
    qDebug() << "按键：" << code;
    m_key = k;
    m_ctrlTaken = k == Qt::Key_Control;
    emit sigKeyChange(modifiers, k, name);
}
