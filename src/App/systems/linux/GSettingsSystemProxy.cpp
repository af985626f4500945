#include "systems/linux/GSettingsSystemProxy.h"

#include "QsLog.h"

#include <QProcess>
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

} // namespace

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
        QList<Value> values;
        for (const auto &key : changedKeys()) {
            Value value{key.first, key.second, QString()};
            if (!run({QStringLiteral("get"), key.first, key.second}, &value.text)) {
                QLOG_WARN() << "System proxy: cannot read" << key.first << key.second;
                return false;
            }
            values.append(value);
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
        {proxySchema, QStringLiteral("ignore-hosts"),
         QStringLiteral("[%1, %2, %3]")
             .arg(quoted(QStringLiteral("localhost")), quoted(QStringLiteral("127.0.0.0/8")),
                  quoted(QStringLiteral("::1")))},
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
        if (!run({QStringLiteral("set"), value.schema, value.key, value.text})) {
            QLOG_WARN() << "System proxy: cannot restore" << value.schema << value.key;
            ok = false;
        }
    }
    m_saved = false;
    m_userValues.clear();
    return ok;
}
