#include "X11KeyMap.h"

#include "X11SpareKeys.h"

#include <X11/XF86keysym.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace X11KeyMap {

namespace {

struct KeyPair
{
    unsigned long keysym;
    int virtualKey;
};

// Letters and digits are mapped by range in the functions below.
constexpr KeyPair kKeyTable[] = {
    {XK_BackSpace, 0x08},
    {XK_Tab, 0x09},
    {XK_ISO_Left_Tab, 0x09},
    {XK_Clear, 0x0C},
    {XK_Return, 0x0D},
    {XK_Shift_L, 0xA0},
    {XK_Shift_R, 0xA1},
    {XK_Control_L, 0xA2},
    {XK_Control_R, 0xA3},
    {XK_Alt_L, 0xA4},
    {XK_Alt_R, 0xA5},
    {XK_ISO_Level3_Shift, 0xA5},
    {XK_Meta_L, 0xA4},
    {XK_Meta_R, 0xA5},
    {XK_Pause, 0x13},
    {XK_Caps_Lock, 0x14},
    {XK_Escape, 0x1B},
    {XK_space, 0x20},
    {XK_Prior, 0x21},
    {XK_Next, 0x22},
    {XK_End, 0x23},
    {XK_Home, 0x24},
    {XK_Left, 0x25},
    {XK_Up, 0x26},
    {XK_Right, 0x27},
    {XK_Down, 0x28},
    {XK_Select, 0x29},
    {XK_Print, 0x2C},
    {XK_Execute, 0x2B},
    {XK_Insert, 0x2D},
    {XK_Delete, 0x2E},
    {XK_Help, 0x2F},
    {XK_Super_L, 0x5B},
    {XK_Super_R, 0x5C},
    {XK_Menu, 0x5D},
    {XK_KP_0, 0x60},
    {XK_KP_1, 0x61},
    {XK_KP_2, 0x62},
    {XK_KP_3, 0x63},
    {XK_KP_4, 0x64},
    {XK_KP_5, 0x65},
    {XK_KP_6, 0x66},
    {XK_KP_7, 0x67},
    {XK_KP_8, 0x68},
    {XK_KP_9, 0x69},
    {XK_KP_Insert, 0x60},
    {XK_KP_End, 0x61},
    {XK_KP_Down, 0x62},
    {XK_KP_Next, 0x63},
    {XK_KP_Left, 0x64},
    {XK_KP_Begin, 0x65},
    {XK_KP_Right, 0x66},
    {XK_KP_Home, 0x67},
    {XK_KP_Up, 0x68},
    {XK_KP_Prior, 0x69},
    {XK_KP_Multiply, 0x6A},
    {XK_KP_Add, 0x6B},
    {XK_KP_Separator, 0x6C},
    {XK_KP_Subtract, 0x6D},
    {XK_KP_Decimal, 0x6E},
    {XK_KP_Delete, 0x6E},
    {XK_KP_Divide, 0x6F},
    {XK_KP_Enter, 0x0D},
    {XK_Num_Lock, 0x90},
    {XK_Scroll_Lock, 0x91},
    {XF86XK_Back, 0xA6},
    {XF86XK_Forward, 0xA7},
    {XF86XK_Refresh, 0xA8},
    {XF86XK_Stop, 0xA9},
    {XF86XK_Search, 0xAA},
    {XF86XK_Favorites, 0xAB},
    {XF86XK_HomePage, 0xAC},
    {XF86XK_AudioMute, 0xAD},
    {XF86XK_AudioLowerVolume, 0xAE},
    {XF86XK_AudioRaiseVolume, 0xAF},
    {XF86XK_AudioNext, 0xB0},
    {XF86XK_AudioPrev, 0xB1},
    {XF86XK_AudioStop, 0xB2},
    {XF86XK_AudioPlay, 0xB3},
    {XF86XK_Mail, 0xB4},
    {XF86XK_AudioMedia, 0xB5},
    {XF86XK_Launch0, 0xB6},
    {XF86XK_Launch1, 0xB7},
    {XK_semicolon, 0xBA},
    {XK_equal, 0xBB},
    {XK_comma, 0xBC},
    {XK_minus, 0xBD},
    {XK_period, 0xBE},
    {XK_slash, 0xBF},
    {XK_grave, 0xC0},
    {XK_bracketleft, 0xDB},
    {XK_backslash, 0xDC},
    {XK_bracketright, 0xDD},
    {XK_apostrophe, 0xDE},
    {XK_less, 0xE2},
};

} // namespace

int virtualKeyFromKeysym(unsigned long keysym)
{
    if (keysym >= XK_a && keysym <= XK_z)
        return int(keysym - XK_a) + 0x41;
    if (keysym >= XK_A && keysym <= XK_Z)
        return int(keysym - XK_A) + 0x41;
    if (keysym >= XK_0 && keysym <= XK_9)
        return int(keysym - XK_0) + 0x30;
    if (keysym >= XK_F1 && keysym <= XK_F24)
        return int(keysym - XK_F1) + 0x70;
    for (const KeyPair &pair : kKeyTable) {
        if (pair.keysym == keysym)
            return pair.virtualKey;
    }
    return 0;
}

unsigned long keysymFromVirtualKey(int virtualKey)
{
    if (virtualKey >= 0x41 && virtualKey <= 0x5A)
        return XK_a + unsigned(virtualKey - 0x41);
    if (virtualKey >= 0x30 && virtualKey <= 0x39)
        return XK_0 + unsigned(virtualKey - 0x30);
    if (virtualKey >= 0x70 && virtualKey <= 0x87)
        return XK_F1 + unsigned(virtualKey - 0x70);
    switch (virtualKey) {
    case 0x10:
        return XK_Shift_L;
    case 0x11:
        return XK_Control_L;
    case 0x12:
        return XK_Alt_L;
    default:
        break;
    }
    // The first row of a code wins (0x0D is Return, not the keypad's Enter).
    for (const KeyPair &pair : kKeyTable) {
        if (pair.virtualKey == virtualKey)
            return pair.keysym;
    }
    return 0;
}

int virtualKeyFromKeycode(_XDisplay *display, int keycode)
{
    if (!display || keycode < 8 || keycode > 255)
        return 0;
    const KeySym keysym = XkbKeycodeToKeysym(display, static_cast<KeyCode>(keycode), 0, 0);
    return keysym == NoSymbol ? 0 : virtualKeyFromKeysym(keysym);
}

int keycodeFromVirtualKey(_XDisplay *display, int virtualKey)
{
    const unsigned long keysym = keysymFromVirtualKey(virtualKey);
    if (!display || keysym == 0)
        return 0;
    if (const int keycode = XKeysymToKeycode(display, keysym))
        return keycode;
    // A symbol the core map lacks (V for Ctrl+V under a Cyrillic or Greek layout alone): a key
    // giving it in any group, else a spare bound to it.
    int found = 0;
    if (XkbDescPtr keyboard = XkbGetMap(display, XkbAllClientInfoMask, XkbUseCoreKbd)) {
        for (int keycode = keyboard->min_key_code; keycode <= keyboard->max_key_code && !found; ++keycode) {
            for (int group = 0; group < XkbKeyNumGroups(keyboard, keycode) && !found; ++group) {
                if (XkbKeySymEntry(keyboard, keycode, 0, group) == keysym)
                    found = keycode;
            }
        }
        XkbFreeKeyboard(keyboard, 0, True);
    }
    return found ? found : X11SpareKeys::instance().acquire(display, keysym);
}

} // namespace X11KeyMap
