#pragma once

#include <QJsonArray>
#include <QString>

// The voice-search area of the bridge: the user's command words (keywords) and the installed
// programs picked for one-key launch. One instance registers its eight methods during static
// initialisation; they run on workers and change the lists under each list's lock.
class Handle_VoiceSearch
{
public:
    Handle_VoiceSearch();

    // Adds a keyword (editId 0 or below) or replaces the fields of the keyword with that id;
    // keyword and content are trimmed. False when editId names no keyword.
    static bool saveKeyword(qint64 editId, int keywordType, const QString &keywordTypeDesc,
                            const QString &keyword, const QString &content);
    // Appends one keyword object per keyword, in list order.
    static void keywordsJson(QJsonArray &array);
    // Appends one {"name", "iconPath"} object per picked program, in list order.
    static void autoKeywordsJson(QJsonArray &array);
    // "程序/文件" for 0, "文件夹" for 1, "网站" for any other type (translated).
    static QString keywordTypeLabel(int type);
    // The page [start, start + size) of the array with start = (pageNo - 1) * size; empty for a
    // page or size below 1 or a start at or past the end.
    static QJsonArray page(const QJsonArray &array, int pageSize, int pageNo);
};
