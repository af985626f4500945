#include "LaunchRecorders.h"

#include "util/AppHelper.h"

#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace KelvarinTest {

namespace {

const QStringList kRecordedUrlSchemes = {QStringLiteral("http"), QStringLiteral("https"),
                                         QStringLiteral("file")};

} // namespace

ProgramRecorder::ProgramRecorder()
{
    m_oldPath = qgetenv("PATH");
    QDir(m_dir.path()).mkpath(QStringLiteral("bin"));
    QDir(m_dir.path()).mkpath(QStringLiteral("records"));
    qputenv("PATH", QFile::encodeName(m_dir.filePath(QStringLiteral("bin"))) + ':' + m_oldPath);
}

ProgramRecorder::~ProgramRecorder()
{
    qputenv("PATH", m_oldPath);
}

QString ProgramRecorder::recordFile(const QString &nameOrPath) const
{
    const QString path = nameOrPath.contains(QLatin1Char('/'))
                             ? nameOrPath
                             : m_dir.filePath(QStringLiteral("bin/") + nameOrPath);
    const QByteArray key =
        QCryptographicHash::hash(QFile::encodeName(path), QCryptographicHash::Sha1).toHex();
    return m_dir.filePath(QStringLiteral("records/") + QString::fromLatin1(key));
}

QString ProgramRecorder::addProgram(const QString &name, int exitCode)
{
    const QString path = m_dir.filePath(QStringLiteral("bin/") + name);
    return addProgramAt(path, exitCode) ? path : QString();
}

bool ProgramRecorder::addProgramAt(const QString &path, int exitCode)
{
    // The record is named after the script's own path; "$0" is the path it was started by.
    QByteArray record = QFile::encodeName(recordFile(path));
    record.replace('\'', "'\\''");
    const QByteArray script = "#!/bin/sh\n"
                              "out='" +
                              record +
                              "'\n"
                              "for a in \"$0\" \"$@\"; do printf '%s\\0' \"$a\"; done > \"$out.tmp\"\n"
                              "/bin/mv \"$out.tmp\" \"$out\"\n"
                              "exit " +
                              QByteArray::number(exitCode) + "\n";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(script) != script.size())
        return false;
    file.close();
    return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QStringList ProgramRecorder::arguments(const QString &nameOrPath) const
{
    QFile file(recordFile(nameOrPath));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList arguments;
    const QList<QByteArray> parts = file.readAll().split('\0');
    for (int i = 0; i + 1 < parts.size(); ++i)
        arguments << QFile::decodeName(parts[i]);
    return arguments;
}

void ProgramRecorder::clear()
{
    QDir records(m_dir.filePath(QStringLiteral("records")));
    for (const QString &name : records.entryList(QDir::Files))
        records.remove(name);
}

void ProgramRecorder::hideOtherPrograms()
{
    qputenv("PATH", QFile::encodeName(m_dir.filePath(QStringLiteral("bin"))));
}

void ProgramRecorder::restorePath()
{
    qputenv("PATH", QFile::encodeName(m_dir.filePath(QStringLiteral("bin"))) + ':' + m_oldPath);
}

UrlRecorder::UrlRecorder()
{
    for (const QString &scheme : kRecordedUrlSchemes)
        QDesktopServices::setUrlHandler(scheme, this, "open");
}

UrlRecorder::~UrlRecorder()
{
    for (const QString &scheme : kRecordedUrlSchemes)
        QDesktopServices::unsetUrlHandler(scheme);
}

void UrlRecorder::open(const QUrl &url)
{
    urls << url;
}

MainWindowCalls::MainWindowCalls()
{
    AppHelper::getInstance()->setMainWindowObject(this);
}

MainWindowCalls::~MainWindowCalls()
{
    if (AppHelper::getInstance()->mainWindowObject() == this)
        AppHelper::getInstance()->setMainWindowObject(nullptr);
}

QStringList MainWindowCalls::calls() const
{
    QMutexLocker lock(&m_mutex);
    return m_calls;
}

void MainWindowCalls::record(const QString &call)
{
    QMutexLocker lock(&m_mutex);
    m_calls << call;
}

void MainWindowCalls::quitApplication(bool)
{
    record(QStringLiteral("quitApplication()"));
}

void MainWindowCalls::restartApplication()
{
    record(QStringLiteral("restartApplication()"));
}

void MainWindowCalls::reloadWebTab()
{
    record(QStringLiteral("reloadWebTab()"));
}

void MainWindowCalls::changeToTheAiView(int index, QString url)
{
    record(QStringLiteral("changeToTheAiView(%1,%2)").arg(index).arg(url));
}

void MainWindowCalls::onOpenSetting()
{
    record(QStringLiteral("onOpenSetting()"));
}

void MainWindowCalls::refreshPage()
{
    record(QStringLiteral("refreshPage()"));
}

void MainWindowCalls::onLangChanged()
{
    record(QStringLiteral("onLangChanged()"));
}

void MainWindowCalls::updateAreaLanguage()
{
    record(QStringLiteral("updateAreaLanguage()"));
}

void MainWindowCalls::checkCustomVersion(QString webVersion)
{
    record(QStringLiteral("checkCustomVersion(%1)").arg(webVersion));
}

} // namespace KelvarinTest
