#pragma once

#include <QCoreApplication>
#include <QMap>
#include <QObject>
#include <QString>

// Translation contexts of the program's texts: each class only provides tr in its own context.

// UI names of functions and UI messages.
class TUI
{
    Q_GADGET
    Q_DECLARE_TR_FUNCTIONS(TUI)
public:
    // Group 1000 with a KelvarinActionType, or group 0 with an overlay kind (0 spotlight,
    // 1 magnifier, 2 digital light, -2 air mouse); the name stored under group + value, or an
    // empty text. The table is translated once, on the first call; safe from any thread.
    static QString actionName(int group, int value);

    // Fills or refreshes the I18N map (start-up and every UI-language change, GUI thread).
    static void initTranslations();
    // Empty key: empty text; a key of the I18N map: its text; else the UI text of the key,
    // which is the key itself when no language file has it.
    static QString translation(const QString &key);
    // A copy of the I18N map.
    static QMap<QString, QString> translations();

    // Manual links of the edition: "model=address" entries separated by ";" in the setting
    // "/Setting/ManualLinks", by default those of the installation.
    static QMap<QString, QString> manualLinks();
};

// Translatable web addresses.
class TUrl
{
    Q_GADGET
    Q_DECLARE_TR_FUNCTIONS(TUrl)
};

// Notification texts.
class TNotify
{
    Q_GADGET
    Q_DECLARE_TR_FUNCTIONS(TNotify)
};

// Login result messages.
class TMsg
{
    Q_GADGET
    Q_DECLARE_TR_FUNCTIONS(TMsg)
};

class TProduct
{
    Q_GADGET
    Q_DECLARE_TR_FUNCTIONS(TProduct)
};

class TPointer
{
    Q_GADGET
    Q_DECLARE_TR_FUNCTIONS(TPointer)
};

class TMouse
{
    Q_GADGET
    Q_DECLARE_TR_FUNCTIONS(TMouse)
};
