#pragma once

#include "logic/businessLogic/cefProxy/RestfulResult.h"

#include <QDateTime>
#include <QJsonArray>
#include <QMap>
#include <QString>
#include <QVariant>

#include <functional>

// The operation area of the bridge: dialogs, folders, device search, update checks, the AI page
// order, the main window's settings page and reload, the raw-audio dump switch, the maker's
// desktop program, the partner notes page and the one-key detection. One instance registers its
// methods during static initialisation.
class Handle_Operation
{
public:
    Handle_Operation();

    using Items = QMap<QString, QVariant>;
    // A line's text -> its pass flag, in text order.
    using CheckResultMap = QMap<QString, bool>;

    // The modal dialogs the methods open; tests install recorders. Each null member restores the
    // real dialog. openFile and chooseFolder give "" when cancelled; shortcut gives whether it was
    // accepted and the key text.
    struct Dialogs
    {
        std::function<QString(const QString &caption)> openFile;
        std::function<QString(const QString &caption)> chooseFolder;
        std::function<bool(bool showOptions, const QString *settingName, const QString *settingValue,
                           QString &shortcut)>
            shortcut;
    };
    static void setDialogs(Dialogs dialogs);
    // The local clock of the server time checks; null restores the system clock.
    static void setClock(std::function<QDateTime()> clock);

    static QString statusText(int code);
    bool checkMicrophone(int *group, int *status, CheckResultMap *results);
    bool checkNetwrok(int *group, int *status, CheckResultMap *results);
    bool checkAppServerNetwrok(int *group, int *status, CheckResultMap *results);
    bool checkTransferServer(int *group, int *status, CheckResultMap *results);
    void collectStatusList(QJsonArray &lines);
    static void appendStatusItem(QJsonArray &lines, const QString &text, bool status);

    static constexpr int serverTimeoutMs = 5000;
    static constexpr int clockToleranceS = 120;

    static RestfulResult oneKeyDetect();
    static RestfulResult btnSearchDevice();
    static RestfulResult aiPageList();
    static RestfulResult setAiPageList(const Items &items);

    static Handle_Operation *instance();
};
