#include "XServer.h"

#include <QByteArray>
#include <QtGlobal>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace KelvarinTest {

XServer::XServer(const QString &program, const QStringList &arguments, const QString &hostDisplay)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return;

    // Everything the child needs is built before fork: after it only exec-safe calls.
    const std::string file = program.toStdString();
    std::vector<std::string> args{file, "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp"};
    for (const QString &argument : arguments)
        args.push_back(argument.toStdString());
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(&arg[0]);
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char **entry = environ; *entry; ++entry) {
        if (hostDisplay.isEmpty() || strncmp(*entry, "DISPLAY=", 8) != 0)
            env.emplace_back(*entry);
    }
    if (!hostDisplay.isEmpty())
        env.push_back("DISPLAY=" + hostDisplay.toStdString());
    std::vector<char *> envp;
    for (std::string &entry : env)
        envp.push_back(&entry[0]);
    envp.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        fcntl(fds[1], F_SETFD, 0);
        const int devNull = open("/dev/null", O_RDWR);
        if (devNull >= 0) {
            dup2(devNull, STDOUT_FILENO);
            dup2(devNull, STDERR_FILENO);
        }
        execvpe(file.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return;
    }
    m_pid = pid;

    // The server writes its display number and a line break once it accepts clients.
    QByteArray number;
    pollfd reader{fds[0], POLLIN, 0};
    while (!number.endsWith('\n') && poll(&reader, 1, 20000) > 0) {
        char c = 0;
        if (read(fds[0], &c, 1) != 1)
            break;
        number.append(c);
    }
    close(fds[0]);
    bool ok = false;
    const int displayNumber = number.trimmed().toInt(&ok);
    if (ok)
        m_display = QStringLiteral(":%1").arg(displayNumber);
    else
        qWarning("%s did not start", qPrintable(program));
}

XServer::~XServer()
{
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    int status = 0;
    waitpid(m_pid, &status, 0);
}

TwoScreenDesktop::TwoScreenDesktop()
{
    m_host.reset(new XServer(QStringLiteral("Xvfb"), {QStringLiteral("-screen"), QStringLiteral("0"),
                                                      QStringLiteral("1600x1000x24")}));
    if (!m_host->isRunning())
        return;
    m_desktop.reset(
        new XServer(QStringLiteral("Xephyr"),
                    {QStringLiteral("+xinerama"), QStringLiteral("-extension"), QStringLiteral("RANDR"),
                     QStringLiteral("-screen"), QStringLiteral("800x600+0+0"), QStringLiteral("-screen"),
                     QStringLiteral("640x480+800+0")},
                    m_host->display()));
}

TwoScreenDesktop::~TwoScreenDesktop()
{
    // The nested server goes before its host.
    m_desktop.reset();
    m_host.reset();
}

bool TwoScreenDesktop::isRunning() const
{
    return m_desktop && m_desktop->isRunning();
}

QString TwoScreenDesktop::display() const
{
    return isRunning() ? m_desktop->display() : QString();
}

bool TwoScreenDesktop::makeCurrent() const
{
    if (!isRunning())
        return false;
    qputenv("DISPLAY", m_desktop->display().toLocal8Bit());
    return true;
}

} // namespace KelvarinTest
