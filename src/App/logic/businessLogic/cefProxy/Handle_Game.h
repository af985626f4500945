#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class BaseSetting;
class GameDevListener;
struct GameState;

// The gaming-mouse area of the bridge ("device/..." methods over the current device's
// GameDevListener). One instance registers its 26 methods during static initialisation; each
// runs on a worker and holds RunEnv::registryMutex while it uses the listener, so a device
// removal cannot delete it meanwhile. The command builders take that listener.
class Handle_Game : public QObject
{
    Q_OBJECT
public:
    Handle_Game();

    // Button mask of "key1" ... "key6" or of a key's own translated function name (letter case
    // ignored); 0 for any other name.
    static quint8 keyAdapt(const QString &keyName);
    static void mouseCommand(GameDevListener &listener, quint8 mask, quint8 buttons);
    static void standardCommand(GameDevListener &listener, quint8 mask, quint8 modifiers, quint8 usage);
    static void mediaCommand(GameDevListener &listener, quint8 mask, int usage);
    static void dpiCommand(GameDevListener &listener, quint8 mask);
    static void lightCommand(GameDevListener &listener, quint8 mask);
    static void cancelCustomKey(GameDevListener &listener, quint8 mask);
    // The key-function index (0-10) that the function bytes of the mask's slot encode.
    static int keyFunctionIndex(const GameState &state, quint8 mask);
    // Stores the index at the key's position of the mouse setting custom_key; nothing for other
    // settings or masks.
    static void saveCustomKey(BaseSetting *setting, quint8 mask, int functionIndex);
    // Writes the 3-bit colour code of the gear into the three bit planes; a gear above 7 changes
    // nothing.
    static void fillDpiColor(quint8 &plane2, quint8 &plane1, quint8 &plane0, quint8 gear, quint8 colour);

    // The translated lists the page sees.
    static QStringList keyFunctionNames();
    static QStringList effectNames();
    static QStringList speedNames();
};
