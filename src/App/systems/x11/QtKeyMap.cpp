#include "systems/x11/QtKeyMap.h"

#include <QHash>
#include <Qt>

namespace QtKeyMap {

namespace {

QHash<int, int> buildTable()
{
    QHash<int, int> keys;
    for (int i = 0; i < 26; ++i)
        keys.insert(0x41 + i, Qt::Key_A + i);
    for (int i = 0; i < 10; ++i) {
        keys.insert(0x30 + i, Qt::Key_0 + i);
        keys.insert(0x60 + i, Qt::Key_0 + i); // number pad
    }
    for (int i = 0; i < 24; ++i)
        keys.insert(0x70 + i, Qt::Key_F1 + i);
    const QList<QPair<int, int>> others = {
        {0x08, Qt::Key_Backspace},    {0x09, Qt::Key_Tab},         {0x0C, Qt::Key_Clear},
        {0x0D, Qt::Key_Return},       {0x10, Qt::Key_Shift},       {0x11, Qt::Key_Control},
        {0x12, Qt::Key_Alt},          {0x13, Qt::Key_Pause},       {0x14, Qt::Key_CapsLock},
        {0x1B, Qt::Key_Escape},       {0x20, Qt::Key_Space},       {0x21, Qt::Key_PageUp},
        {0x22, Qt::Key_PageDown},     {0x23, Qt::Key_End},         {0x24, Qt::Key_Home},
        {0x25, Qt::Key_Left},         {0x26, Qt::Key_Up},          {0x27, Qt::Key_Right},
        {0x28, Qt::Key_Down},         {0x2C, Qt::Key_Print},       {0x2D, Qt::Key_Insert},
        {0x2E, Qt::Key_Delete},       {0x2F, Qt::Key_Help},        {0x5B, Qt::Key_Meta},
        {0x5C, Qt::Key_Meta},         {0x5D, Qt::Key_Menu},        {0x6A, Qt::Key_Asterisk},
        {0x6B, Qt::Key_Plus},         {0x6D, Qt::Key_Minus},       {0x6E, Qt::Key_Period},
        {0x6F, Qt::Key_Slash},        {0x90, Qt::Key_NumLock},     {0x91, Qt::Key_ScrollLock},
        {0xA0, Qt::Key_Shift},        {0xA1, Qt::Key_Shift},       {0xA2, Qt::Key_Control},
        {0xA3, Qt::Key_Control},      {0xA4, Qt::Key_Alt},         {0xA5, Qt::Key_Alt},
        {0xBA, Qt::Key_Semicolon},    {0xBB, Qt::Key_Equal},       {0xBC, Qt::Key_Comma},
        {0xBD, Qt::Key_Minus},        {0xBE, Qt::Key_Period},      {0xBF, Qt::Key_Slash},
        {0xC0, Qt::Key_QuoteLeft},    {0xDB, Qt::Key_BracketLeft}, {0xDC, Qt::Key_Backslash},
        {0xDD, Qt::Key_BracketRight}, {0xDE, Qt::Key_Apostrophe}};
    for (const auto &entry : others)
        keys.insert(entry.first, entry.second);
    return keys;
}

} // namespace

int qtKeyFromVirtualKey(int virtualKey)
{
    static const QHash<int, int> table = buildTable();
    return table.value(virtualKey, 0);
}

} // namespace QtKeyMap
