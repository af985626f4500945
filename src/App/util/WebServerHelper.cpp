#include "util/WebServerHelper.h"

#include "QsLog.h"
#include "SingleInstance.h"
#include "config/Configurations.h"
#include "util/AppHelper.h"
#include "util/LoopbackListener.h"

#include <QDir>
#include <QFile>
#include <QMetaEnum>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <memory>

namespace {
constexpr int kQuitWaitMs = 5000;

constexpr int kAnswerWaitMs = 10000;
constexpr int kAnswerCheckMs = 100;

QString configPathIn(const QString &runtime)
{
    return runtime + QStringLiteral("/webServer.conf");
}

// A folder inside a double-quoted nginx string.
QByteArray quotedPathText(const QString &path)
{
    QByteArray text = path.toUtf8();
    text.replace('\\', "\\\\").replace('"', "\\\"");
    return text;
}
} // namespace

WebServerHelper *WebServerHelper::instance()
{
    static WebServerHelper helper;
    return &helper;
}

WebServerHelper::WebServerHelper(const QString &appDir)
    : m_appDir(appDir.isEmpty() ? AppHelper::getAppDir() : appDir)
{}

WebServerHelper::~WebServerHelper()
{
    QLOG_INFO() << "Stop Nginx";
    stopNginx();
    delete process;
}

QString WebServerHelper::runtimeDir()
{
    const QString folder = SingleInstanceGuard::runtimeFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/kelvarin-webserver");
}

QString WebServerHelper::program() const
{
    const QString own = m_appDir + QStringLiteral("/InnerWebServer/nginx");
    if (QFileInfo(own).isExecutable())
        return own;
    QString path = QStandardPaths::findExecutable(QStringLiteral("nginx"));
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(QStringLiteral("nginx"), {QStringLiteral("/usr/sbin")});
    return path;
}

qint64 WebServerHelper::processId() const
{
    return process ? process->processId() : 0;
}

bool WebServerHelper::writeConfig(const QString &path) const
{
    QFile source(m_appDir + QStringLiteral("/config/webServer.conf"));
    if (!source.open(QIODevice::ReadOnly)) {
        QLOG_WARN() << "Cannot read the web server configuration" << source.fileName();
        return false;
    }
    // nginx expands "$" even inside quotes: the program folder is reached through a link in the
    // private runtime folder, whose own path must hold none.
    const QString runtime = runtimeDir();
    if (runtime.contains(QLatin1Char('$'))) {
        QLOG_WARN() << "Nginx is not started: the runtime folder's path holds a \"$\":" << runtime;
        return false;
    }
    const QString link = runtime + QStringLiteral("/program");
    QFile::remove(link);
    if (!QFile::link(QDir(m_appDir).absolutePath(), link)) {
        QLOG_WARN() << "Nginx is not started: cannot link the program folder at" << link;
        return false;
    }
    QByteArray text = source.readAll();
    text.replace("@RUNTIME@", quotedPathText(runtime));
    text.replace("@APPDIR@", quotedPathText(link));
    text.replace("@PORT@", QByteArray::number(Configurations::get()->snapshot().webServerPort));
    QFile target(path);
    if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate) || target.write(text) != text.size()) {
        QLOG_WARN() << "Cannot write the web server configuration" << path;
        return false;
    }
    return true;
}

void WebServerHelper::startNginx()
{
    if (!process) {
        process = new QProcess();
        QProcess *p = process;
        QObject::connect(p, &QProcess::readyReadStandardError,
                         [p] { QLOG_DEBUG() << QString::fromLocal8Bit(p->readAllStandardError()); });
        QObject::connect(p, &QProcess::stateChanged, [](QProcess::ProcessState state) {
            QLOG_DEBUG() << "State Change - "
                         << QMetaEnum::fromType<QProcess::ProcessState>().valueToKey(state);
        });
    }
    if (process->state() != QProcess::NotRunning) {
        QLOG_INFO() << "Nginx started !";
        return;
    }
    const QString runtime = runtimeDir();
    if (runtime.isEmpty() || !QDir().mkpath(runtime)) {
        QLOG_WARN() << "Nginx is not started: no private runtime folder";
        return;
    }
    const QString config = configPathIn(runtime);
    if (!writeConfig(config))
        return;
    const QString nginx = program();
    if (nginx.isEmpty()) {
        QLOG_WARN() << "Nginx is not started: nginx is not installed";
        return;
    }
    QLOG_DEBUG() << "workingDirectory - " << process->workingDirectory();
    process->start(nginx,
                   {QStringLiteral("-p"), runtime, QStringLiteral("-e"),
                    runtime + QStringLiteral("/error.log"), QStringLiteral("-c"), config},
                   QIODevice::ReadWrite);
    reportWhenAnswering();
}

void WebServerHelper::reportWhenAnswering()
{
    // Started is what this user's nginx listening on the port is; a refused configuration or a
    // port someone else holds ends in the other report.
    const int port = Configurations::get()->snapshot().webServerPort;
    QProcess *p = process;
    auto *timer = new QTimer(p);
    auto waited = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, p, [p, timer, waited, port] {
        *waited += kAnswerCheckMs;
        if (p->state() == QProcess::Running &&
            LoopbackListener::ownedByThisUser(LoopbackListener::Protocol::Tcp, port)) {
            QLOG_INFO() << "Nginx started !";
        } else if (p->state() == QProcess::NotRunning || *waited >= kAnswerWaitMs) {
            QLOG_WARN() << "Nginx did not start: it does not answer on port" << port;
        } else {
            return;
        }
        timer->deleteLater();
    });
    timer->start(kAnswerCheckMs);
}

void WebServerHelper::stopNginx()
{
    if (!process || process->state() == QProcess::NotRunning)
        return;
    const QString runtime = runtimeDir();
    // Asks our master (the pid file of our configuration) to finish its requests and quit.
    QProcess::execute(program(), {QStringLiteral("-p"), runtime, QStringLiteral("-e"),
                                  runtime + QStringLiteral("/error.log"), QStringLiteral("-c"),
                                  configPathIn(runtime), QStringLiteral("-s"), QStringLiteral("quit")});
    if (process->waitForFinished(kQuitWaitMs))
        return;
    QLOG_WARN() << "Nginx did not quit; terminating it";
    process->terminate();
    if (!process->waitForFinished(kQuitWaitMs))
        process->kill();
    process->waitForFinished(kQuitWaitMs);
}

QByteArray WebServerHelper::listeningLines(const QByteArray &procNetTcp, int port)
{
    QByteArray lines;
    for (const LoopbackListener::Row &row : LoopbackListener::rows(procNetTcp)) {
        if (row.state == "0A" && row.localPort == port)
            lines += row.line + '\n';
    }
    return lines;
}

bool WebServerHelper::isNginxRunning(QString *output)
{
    if (output)
        output->clear();
    const int port = Configurations::get()->snapshot().webServerPort;
    QByteArray lines;
    for (const QString &table : {QStringLiteral("/proc/net/tcp"), QStringLiteral("/proc/net/tcp6")}) {
        QFile file(table);
        if (file.open(QIODevice::ReadOnly))
            lines += listeningLines(file.readAll(), port);
    }
    if (output)
        *output = QString::fromLatin1(lines);
    QLOG_DEBUG() << lines;
    if (!lines.isEmpty()) {
        QLOG_INFO() << "Nginx is running on port " << port;
        return true;
    }
    QLOG_INFO() << "Nginx is not running";
    return false;
}
