#pragma once

#include <QLineEdit>

// A read-only edit that captures a keyboard shortcut. While it has the focus the global keyboard
// hook is paused, so every key reaches it.
class KeyLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit KeyLineEdit(QWidget *parent = nullptr);
    ~KeyLineEdit() override;

    int key() const { return m_key; }
    // Stores key unless it is Qt::Key_unknown; the text is not changed.
    void setKey(int key);

    // true (the start): a letter with Shift, Ctrl or Alt, or any other key alone.
    // false: F1 to F12 or Ctrl only, kept apart across all edits.
    void setCombinationMode(bool combination) { m_combinationMode = combination; }
    bool isCombinationMode() const { return m_combinationMode; }

signals:
    void sigKeyChange(Qt::KeyboardModifiers modifiers, int key, QString keyName);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void pauseHook(bool paused);
    void combinationKey(QKeyEvent *event);
    void functionKey(QKeyEvent *event);

    int m_key = Qt::Key_unknown;
    bool m_combinationMode = true;
    // Function-key mode: the last key taken was Ctrl itself, so a function key pressed with
    // it held completes the same "Ctrl" (a real Ctrl+F5 arrives as Ctrl, then F5).
    bool m_ctrlTaken = false;
    bool m_hookPaused = false;
};
