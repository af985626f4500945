#pragma once

#include <QString>
#include <QStringList>

// Starts programs that live on without this one (the restart, outside programs).
//
// QProcess::startDetached forks, and its child runs this process's code until exec: it allocates
// and converts text. Whatever lock another thread held at the fork (the browser's threads
// allocate all the time; the sanitizers' allocator takes locks) stays held in that child for
// good: the child never reaches exec, and the caller, which waits for the exec, never returns.
// Here the child runs only the C library's spawn (no allocation, no lock of this process)
// between clone and exec.
namespace DetachedProcess {

// Starts the program (an absolute path, or a name looked up on PATH here) with the arguments, in
// a session of its own, with this process's environment, the standard streams and no other
// descriptor, no signal blocked and SIGPIPE ignored; in the working directory when one is given.
// True when it runs (its exec succeeded); *pid, when given, receives its id. Programs started
// earlier that have ended are reaped on the way.
bool start(const QString &program, const QStringList &arguments = QStringList(),
           const QString &workingDirectory = QString(), qint64 *pid = nullptr);

} // namespace DetachedProcess
