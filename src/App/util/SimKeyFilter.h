#pragma once

#include <QObject>

// Installed by a web view on itself: swallows the Ctrl+Alt+Shift chords that a cloud-desktop
// mouse's firmware sends as simulated key presses. Key releases pass.
class SimKeyFilter : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override;

    // Exactly Ctrl+Alt+Shift (no other modifier, keypad included) with P, Y, Z, X, G, A, V or B.
    static bool isBlockedChord(int key, Qt::KeyboardModifiers modifiers);
};
