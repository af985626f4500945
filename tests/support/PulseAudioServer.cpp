#include "PulseAudioServer.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

PulseAudioServer::~PulseAudioServer()
{
    stop();
}

bool PulseAudioServer::available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty();
}

QProcessEnvironment PulseAudioServer::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime->path());
    // Keeps the daemon away from the X display and from starting a D-Bus session of its own.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("PULSE_SERVER"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
    // pactl's listings are read by their English words.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    return env;
}

bool PulseAudioServer::start()
{
    stop();
    m_runtime = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/kelvarin-pulse-XXXXXX"));
    if (!m_runtime->isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    QFile::setPermissions(m_runtime->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_daemon = std::make_unique<QProcess>();
    m_daemon->setProcessEnvironment(environment());
    m_daemon->setProcessChannelMode(QProcess::MergedChannels);
    m_daemon->start(QStringLiteral("pulseaudio"),
                    {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                     QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disallow-exit"),
                     QStringLiteral("--load=module-native-protocol-unix"),
                     QStringLiteral("--load=module-null-sink rate=48000 norewinds=1"),
                     QStringLiteral("--load=module-null-source source_name=testmic")});
    if (!m_daemon->waitForStarted(5000)) {
        m_error = m_daemon->errorString();
        m_daemon.reset();
        return false;
    }
    m_hadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    m_previousRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", m_runtime->path().toLocal8Bit());
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (m_daemon->state() != QProcess::Running)
            break;
        if (pactl({QStringLiteral("info")}))
            return pactl({QStringLiteral("set-default-source"), QStringLiteral("testmic")});
        QTest::qWait(100);
    }
    m_error = QString::fromLocal8Bit(m_daemon->readAll());
    stop();
    return false;
}

void PulseAudioServer::stop()
{
    if (m_daemon) {
        m_daemon->terminate();
        if (!m_daemon->waitForFinished(5000)) {
            m_daemon->kill();
            m_daemon->waitForFinished(5000);
        }
        m_daemon.reset();
        if (m_hadRuntime)
            qputenv("XDG_RUNTIME_DIR", m_previousRuntime);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }
    m_runtime.reset();
}

bool PulseAudioServer::isRunning() const
{
    return m_daemon && m_daemon->state() == QProcess::Running;
}

bool PulseAudioServer::pactl(const QStringList &arguments, QString *output)
{
    if (!m_runtime)
        return false;
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(QStringLiteral("pactl"), arguments);
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    if (output)
        *output = QString::fromLocal8Bit(process.readAllStandardOutput());
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

int PulseAudioServer::recordingStreams()
{
    QString output;
    if (!pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")}, &output))
        return -1;
    return output.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size();
}

int PulseAudioServer::playingStreams()
{
    QString output;
    if (!pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")}, &output))
        return -1;
    return output.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size();
}

int PulseAudioServer::uncorkedStreams()
{
    QString output;
    if (!pactl({QStringLiteral("list"), QStringLiteral("sink-inputs")}, &output))
        return -1;
    return output.count(QStringLiteral("Corked: no"));
}

QString PulseAudioServer::propertiesArgument(const QString &description)
{
    QString quoted = description;
    quoted.remove(QLatin1Char('\'')).remove(QLatin1Char('"'));
    return QStringLiteral("source_properties=\"device.description='%1'\"").arg(quoted);
}

QString PulseAudioServer::loadPipeSource(const QString &name, const QString &description)
{
    if (!m_runtime)
        return QString();
    const QString fifo = m_runtime->filePath(name + QStringLiteral(".fifo"));
    QStringList arguments{QStringLiteral("load-module"),         QStringLiteral("module-pipe-source"),
                          QStringLiteral("source_name=") + name, QStringLiteral("file=") + fifo,
                          QStringLiteral("format=s16le"),        QStringLiteral("rate=16000"),
                          QStringLiteral("channels=1")};
    if (!description.isEmpty())
        arguments << propertiesArgument(description);
    if (!pactl(arguments))
        return QString();
    if (!setDefaultSource(name))
        return QString();
    return fifo;
}

bool PulseAudioServer::loadNullSource(const QString &name, const QString &description)
{
    return pactl({QStringLiteral("load-module"), QStringLiteral("module-null-source"),
                  QStringLiteral("source_name=") + name, QStringLiteral("rate=16000"),
                  QStringLiteral("channels=1"),
                  QStringLiteral("description=\"%1\"").arg(QString(description).remove(QLatin1Char('"')))});
}

bool PulseAudioServer::setDefaultSource(const QString &name)
{
    return pactl({QStringLiteral("set-default-source"), name});
}

bool PulseAudioServer::writePipe(const QString &fifo, const QByteArray &pcm)
{
    if (pcm.size() > 65536)
        return false;
    QFile file(fifo);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    return file.write(pcm) == pcm.size();
}

std::unique_ptr<QProcess> PulseAudioServer::feedTone(const QString &fifo, int frequency, double seconds)
{
    auto sox = std::make_unique<QProcess>();
    sox->start(QStringLiteral("sox"),
               {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"),
                QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-e"),
                QStringLiteral("signed-integer"), QStringLiteral("-t"), QStringLiteral("raw"), fifo,
                QStringLiteral("synth"), QString::number(seconds), QStringLiteral("sine"),
                QString::number(frequency), QStringLiteral("vol"), QStringLiteral("0.5")});
    sox->waitForStarted(5000);
    return sox;
}

bool PulseAudioServer::loadNullSink(const QString &name, int rate)
{
    return pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                  QStringLiteral("sink_name=") + name, QStringLiteral("rate=%1").arg(rate),
                  QStringLiteral("channels=2"), QStringLiteral("norewinds=1")});
}

bool PulseAudioServer::setDefaultSink(const QString &name)
{
    return pactl({QStringLiteral("set-default-sink"), name});
}

bool PulseAudioServer::suspendSink(const QString &name, bool suspend)
{
    return pactl({QStringLiteral("suspend-sink"), name, suspend ? QStringLiteral("1") : QStringLiteral("0")});
}

std::unique_ptr<QProcess> PulseAudioServer::play(const QString &file, const QString &sink)
{
    auto player = std::make_unique<QProcess>();
    if (!m_runtime)
        return player;
    player->setProcessEnvironment(environment());
    player->setProcessChannelMode(QProcess::MergedChannels);
    player->start(QStringLiteral("paplay"), {QStringLiteral("-d"), sink, file});
    player->waitForStarted(5000);
    return player;
}
