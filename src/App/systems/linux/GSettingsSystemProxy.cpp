#include "systems/linux/GSettingsSystemProxy.h"

#include "QsLog.h"
#include "util/AppHelper.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

const QString proxySchema = QStringLiteral("org.gnome.system.proxy");
const QString httpSchema = QStringLiteral("org.gnome.system.proxy.http");
const QString httpsSchema = QStringLiteral("org.gnome.system.proxy.https");

// The keys the program changes, in the order they are written.
const QList<QPair<QString, QString>> &changedKeys()
{
    static const QList<QPair<QString, QString>> keys = {
        {httpSchema, QStringLiteral("host")},          {httpSchema, QStringLiteral("port")},
        {httpsSchema, QStringLiteral("host")},         {httpsSchema, QStringLiteral("port")},
        {proxySchema, QStringLiteral("ignore-hosts")}, {proxySchema, QStringLiteral("mode")},
    };
    return keys;
}

QString quoted(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

QString ownIgnoreHosts()
{
    return QStringLiteral("[%1, %2, %3]")
        .arg(quoted(QStringLiteral("localhost")), quoted(QStringLiteral("127.0.0.0/8")),
             quoted(QStringLiteral("::1")));
}

QString textOf(const QList<QPair<QString, QString>> &keys, const QStringList &texts, const QString &schema,
               const QString &key)
{
    for (int i = 0; i < keys.size(); ++i) {
        if (keys.at(i).first == schema && keys.at(i).second == key)
            return texts.value(i);
    }
    return QString();
}

// The setting a local proxy of this program leaves: manual, through a loopback host, with the
// program's own exceptions.
bool isProgramsOwn(const QStringList &texts)
{
    const auto &keys = changedKeys();
    const QString host = textOf(keys, texts, httpSchema, QStringLiteral("host"));
    return textOf(keys, texts, proxySchema, QStringLiteral("mode")) == QLatin1String("'manual'") &&
           textOf(keys, texts, proxySchema, QStringLiteral("ignore-hosts")) == ownIgnoreHosts() &&
           (host == QLatin1String("'127.0.0.1'") || host == QLatin1String("'localhost'") ||
            host == QLatin1String("'::1'"));
}

} // namespace

GSettingsSystemProxy::GSettingsSystemProxy(const QString &savedFile)
    : m_savedFile(savedFile.isEmpty()
                      ? QDir(AppHelper::GetAppDataPath()).filePath(QStringLiteral("system-proxy.json"))
                      : savedFile)
{}

bool GSettingsSystemProxy::readTexts(QStringList *texts)
{
    texts->clear();
    for (const auto &key : changedKeys()) {
        QString text;
        if (!run({QStringLiteral("get"), key.first, key.second}, &text)) {
            QLOG_WARN() << "System proxy: cannot read" << key.first << key.second;
            return false;
        }
        *texts << text;
    }
    return true;
}

bool GSettingsSystemProxy::savedStillApplies() const
{
    QStringList texts;
    if (readTexts(&texts) && isProgramsOwn(texts))
        return true;
    // The user (or another program) has set the proxy since: that setting is the user's now.
    QLOG_WARN() << "System proxy: the desktop no longer shows this program's setting; the user's "
                   "setting saved by an earlier run is dropped:"
                << m_savedFile;
    if (!QFile::remove(m_savedFile) && QFile::exists(m_savedFile))
        QLOG_WARN() << "System proxy: cannot remove" << m_savedFile;
    return false;
}

bool GSettingsSystemProxy::readCurrent(QList<Value> *values) const
{
    QStringList texts;
    if (!readTexts(&texts))
        return false;
    // A run that ended abnormally, with no saved values left, leaves the program's own setting:
    // that is never the user's, so the defaults stand in for it.
    const bool own = isProgramsOwn(texts);
    if (own)
        QLOG_WARN() << "System proxy: the desktop still points at a local proxy of this program; its "
                       "defaults are kept as the user's setting";
    values->clear();
    for (int i = 0; i < changedKeys().size(); ++i)
        values->append(
            Value{changedKeys().at(i).first, changedKeys().at(i).second, own ? QString() : texts.at(i)});
    return true;
}

bool GSettingsSystemProxy::readSaved(QList<Value> *values) const
{
    QFile file(m_savedFile);
    if (!file.exists())
        return false;
    QJsonParseError error{};
    const QJsonDocument document =
        file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll(), &error) : QJsonDocument();
    QList<Value> read;
    for (const QJsonValue &entry : document.object().value(QStringLiteral("values")).toArray()) {
        const QJsonObject object = entry.toObject();
        const Value value{object.value(QStringLiteral("schema")).toString(),
                          object.value(QStringLiteral("key")).toString(),
                          object.value(QStringLiteral("value")).toString()};
        if (changedKeys().contains(qMakePair(value.schema, value.key)))
            read.append(value);
    }
    if (read.size() != changedKeys().size()) {
        QLOG_WARN() << "System proxy: the saved user setting is unreadable:" << m_savedFile;
        return false;
    }
    *values = read;
    return true;
}

bool GSettingsSystemProxy::writeSaved(const QList<Value> &values) const
{
    QJsonArray list;
    for (const Value &value : values)
        list.append(QJsonObject{{QStringLiteral("schema"), value.schema},
                                {QStringLiteral("key"), value.key},
                                {QStringLiteral("value"), value.text}});
    const QByteArray bytes = QJsonDocument(QJsonObject{{QStringLiteral("values"), list}}).toJson();
    QDir().mkpath(QFileInfo(m_savedFile).path());
    QSaveFile file(m_savedFile);
    const bool ok = file.open(QIODevice::WriteOnly) &&
                    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
                    file.write(bytes) == bytes.size() && file.commit();
    if (!ok)
        QLOG_WARN() << "System proxy: cannot save the user's setting to" << m_savedFile;
    return ok;
}

bool GSettingsSystemProxy::run(const QStringList &arguments, QString *output)
{
    QProcess process;
    process.start(QStringLiteral("gsettings"), arguments);
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(1000);
        return false;
    }
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool GSettingsSystemProxy::isSupported()
{
    if (!m_checked) {
        m_checked = true;
        m_supported = !QStandardPaths::findExecutable(QStringLiteral("gsettings")).isEmpty() &&
                      run({QStringLiteral("writable"), proxySchema, QStringLiteral("mode")}) &&
                      run({QStringLiteral("writable"), httpsSchema, QStringLiteral("port")});
        if (!m_supported)
            QLOG_WARN() << "System proxy: not supported (no gsettings schema" << proxySchema << ")";
    }
    return m_supported;
}

bool GSettingsSystemProxy::enable(const QString &host, int port)
{
    if (!isSupported())
        return false;
    if (!m_saved) {
        // A file left by a run that ended abnormally holds the user's setting while the desktop
        // still shows the program's.
        QList<Value> values;
        if (!readSaved(&values) || !savedStillApplies()) {
            if (QFile::exists(m_savedFile)) {
                // Kept aside, not overwritten.
                const QString aside = m_savedFile + QStringLiteral(".unreadable");
                QFile::remove(aside);
                if (!QFile::rename(m_savedFile, aside)) {
                    QLOG_WARN() << "System proxy: cannot move aside" << m_savedFile;
                    return false;
                }
            }
            if (!readCurrent(&values) || !writeSaved(values))
                return false;
        }
        m_userValues = values;
        m_saved = true;
    }
    const QString portText = QString::number(port);
    const QList<QStringList> writes = {
        {httpSchema, QStringLiteral("host"), host},
        {httpSchema, QStringLiteral("port"), portText},
        {httpsSchema, QStringLiteral("host"), host},
        {httpsSchema, QStringLiteral("port"), portText},
        {proxySchema, QStringLiteral("ignore-hosts"), ownIgnoreHosts()},
        {proxySchema, QStringLiteral("mode"), QStringLiteral("manual")},
    };
    for (const QStringList &write : writes) {
        if (!run(QStringList{QStringLiteral("set")} + write)) {
            QLOG_WARN() << "System proxy: cannot set" << write.value(0) << write.value(1);
            restore();
            return false;
        }
    }
    return true;
}

bool GSettingsSystemProxy::restore()
{
    if (!m_saved)
        return false;
    bool ok = true;
    // The mode goes back first, so no moment points at a half-restored address.
    for (int i = m_userValues.size() - 1; i >= 0; --i) {
        const Value &value = m_userValues.at(i);
        const QStringList arguments =
            value.text.isEmpty() ? QStringList{QStringLiteral("reset"), value.schema, value.key}
                                 : QStringList{QStringLiteral("set"), value.schema, value.key, value.text};
        if (!run(arguments)) {
            QLOG_WARN() << "System proxy: cannot restore" << value.schema << value.key;
            ok = false;
        }
    }
    m_saved = false;
    m_userValues.clear();
    // Kept for the next start when something could not be put back.
    if (ok && !QFile::remove(m_savedFile) && QFile::exists(m_savedFile))
        QLOG_WARN() << "System proxy: cannot remove" << m_savedFile;
    return ok;
}

bool GSettingsSystemProxy::recover()
{
    if (m_saved || !QFile::exists(m_savedFile) || !isSupported())
        return false;
    QList<Value> values;
    if (!readSaved(&values) || !savedStillApplies())
        return false;
    QLOG_INFO() << "System proxy: putting back the user's setting left by an earlier run";
    m_userValues = values;
    m_saved = true;
    return restore();
}
