#pragma once

#include "logic/businessLogic/AsrEngine/IAsrEngine.h"

#include <QByteArray>
#include <QString>

// The result assembly of the iFlytek streaming dictation protocol (XFEngine and
// XFNationalEngine): word lists become the current sentence (`everyText`) and the finished text
// (`allText`); with dynamic correction "rpl" replaces the current sentence and "apd" finishes
// the one before; without it every message finishes the previous one; "ls" finishes both.
class XFResultAssembler
{
public:
    enum Outcome
    {
        NotObject,
        ServiceError, // a "code" other than 0
        Result
    };

    struct Message
    {
        QString code;       // as the service sent it ("" when absent)
        QString resultText; // every "w" of every "cw" of data.result.ws, in order
        QString pgs;
        bool ls = false;
    };

    // Reads one service message. Success is a code of 0 (number or text) or no code at all.
    static Outcome parse(const QByteArray &message, Message *out);

    // Applies a parsed result; `ls` in the returned result is isFinish 1.
    AsrResult assemble(const Message &message, bool wpgs);

    QString content() const { return allText + everyText; }
    void clear()
    {
        everyText.clear();
        allText.clear();
    }

    QString everyText;
    QString allText;
};
