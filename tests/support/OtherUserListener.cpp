#include "OtherUserListener.h"

#include <QDeadlineTimer>

#include <pwd.h>
#include <unistd.h>

namespace KelvarinTest {

namespace {

const char kScript[] = "import socket, sys\n"
                       "s = socket.socket(socket.AF_INET6, socket.SOCK_STREAM)\n"
                       "s.bind(('::1', int(sys.argv[1])))\n"
                       "s.listen(16)\n"
                       "print('listening', flush=True)\n"
                       "while True:\n"
                       "    c, _ = s.accept()\n"
                       "    print('accepted', flush=True)\n"
                       "    c.close()\n";

} // namespace

OtherUserListener::~OtherUserListener()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(15000);
    }
}

bool OtherUserListener::possible()
{
    return ::geteuid() == 0 && ::getpwnam("nobody");
}

bool OtherUserListener::start(quint16 port)
{
    const passwd *nobody = ::getpwnam("nobody");
    if (::geteuid() != 0 || !nobody) {
        m_error = QStringLiteral("needs root and the user nobody");
        return false;
    }
    m_process.setWorkingDirectory(QStringLiteral("/"));
    m_process.start(QStringLiteral("setpriv"),
                    {QStringLiteral("--reuid=%1").arg(nobody->pw_uid),
                     QStringLiteral("--regid=%1").arg(nobody->pw_gid), QStringLiteral("--clear-groups"),
                     QStringLiteral("/usr/bin/python3"), QStringLiteral("-c"), QString::fromLatin1(kScript),
                     QString::number(port)});
    const QDeadlineTimer deadline(15000);
    while (!m_output.contains("listening")) {
        if (m_process.state() == QProcess::NotRunning || deadline.hasExpired()) {
            m_error = QString::fromUtf8(m_output + m_process.readAllStandardError());
            return false;
        }
        m_process.waitForReadyRead(100);
        m_output += m_process.readAllStandardOutput();
    }
    return true;
}

int OtherUserListener::accepted()
{
    m_process.waitForReadyRead(0);
    m_output += m_process.readAllStandardOutput();
    return m_output.count("accepted");
}

} // namespace KelvarinTest
