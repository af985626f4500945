#include "LangHelper.h"

#include "JsonHelper.h"
#include "QsLog.h"

#include <QFile>
#include <QReadLocker>
#include <QRegularExpression>
#include <QWriteLocker>

QJsonObject LangHelper::s_langObject;
QReadWriteLock LangHelper::s_lock;

namespace LangHelperDetail {

// A language code names a file in the language folder: letters, digits, '-' and '_' only.
bool isPlainCode(const QString &language)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{1,32}$"));
    return pattern.match(language).hasMatch();
}

} // namespace LangHelperDetail

void LangHelper::loadLangJson(const QString &folder, const QString &language)
{
    if (language.isEmpty()) {
        // No language chosen yet (no language list): no pack applies.
        QLOG_INFO() << "No UI language is chosen; the built-in texts show";
        QWriteLocker lock(&s_lock);
        s_langObject = QJsonObject();
        return;
    }
    QString path = folder + language + QStringLiteral(".json");
    if (!LangHelperDetail::isPlainCode(language)) {
        QLOG_WARN() << "language code" << language << "is not a plain code, using en";
        path = folder + QStringLiteral("en.json");
    } else if (!QFile::exists(path)) {
        path = folder + QStringLiteral("en.json");
    }

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QLOG_WARN() << qUtf8Printable(QStringLiteral("open language file ") + path +
                                      QStringLiteral(" failed!"));
        return;
    }
    const QString text = QString::fromUtf8(file.readAll());
    const QJsonObject table = Comm::JsonHelper::Get().Parse(text).object();

    QWriteLocker lock(&s_lock);
    s_langObject = table;
}

QString LangHelper::getUIString(const QString &key, const QString &defaultText)
{
    QReadLocker lock(&s_lock);
    const auto it = s_langObject.constFind(key.trimmed());
    if (it == s_langObject.constEnd())
        return defaultText;
    return it.value().toString();
}

bool LangHelper::containCode(const QString &key)
{
    QReadLocker lock(&s_lock);
    return s_langObject.contains(key.trimmed());
}
