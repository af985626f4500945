#pragma once

#include <QByteArray>
#include <QString>

class QProcess;

// Starts and stops the inner web server: nginx on the program's config/webServer.conf, filled in
// with the WebServerPort setting and kept, with its pid file and logs, in the user's runtime
// folder.
class WebServerHelper
{
public:
    static WebServerHelper *instance();

    // appDir: the program folder (config/webServer.conf, html/); empty for the real one.
    explicit WebServerHelper(const QString &appDir = QString());
    ~WebServerHelper();
    WebServerHelper(const WebServerHelper &) = delete;
    WebServerHelper &operator=(const WebServerHelper &) = delete;

    // Starts nginx unless ours already runs; returns at once. "Nginx started !" is logged once it
    // listens on the port (our process, this user's socket), otherwise that it did not start.
    void startNginx();
    // Asks our nginx to quit and ends it if it has not within a few seconds. Other nginx
    // processes are left alone.
    void stopNginx();
    // Whether a socket listens on exactly the WebServerPort port; output gets the matching
    // lines of /proc/net/tcp and tcp6.
    bool isNginxRunning(QString *output = nullptr);

    // The LISTEN lines of a /proc/net/tcp(6) text whose local port is exactly port.
    static QByteArray listeningLines(const QByteArray &procNetTcp, int port);
    // The folder holding the filled-in configuration, pid file and logs.
    static QString runtimeDir();
    // The nginx program: InnerWebServer/nginx in the program folder, else the system's.
    QString program() const;
    qint64 processId() const;

private:
    bool writeConfig(const QString &path) const;
    void reportWhenAnswering();

    QString m_appDir;
    QProcess *process = nullptr;
};
