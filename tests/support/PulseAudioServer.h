#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A private PulseAudio daemon for one test: its own XDG_RUNTIME_DIR, a 48 kHz null sink "null" (the
// default output, with the monitor "null.monitor") and a null source named "testmic" (the
// default source). Null sinks never rewind: a stream joining a sink that has rendered ahead
// would otherwise lose its start on the monitor, the more the busier the machine. start() points this process's XDG_RUNTIME_DIR
// at it; stop() ends the daemon and restores the previous value.
class PulseAudioServer
{
public:
    PulseAudioServer() = default;
    ~PulseAudioServer();
    PulseAudioServer(const PulseAudioServer &) = delete;
    PulseAudioServer &operator=(const PulseAudioServer &) = delete;

    static bool available();
    // Starts the daemon and waits until it answers; false (with the daemon's output in
    // errorText()) when it does not come up.
    bool start();
    void stop();
    bool isRunning() const;
    QString errorText() const { return m_error; }

    // Loads a pipe source (16 kHz mono s16le) named name, makes it the default source and returns
    // the path of its FIFO, into which a writer (sox) feeds the audio; empty on failure.
    // With a description, the source carries it as its friendly name.
    QString loadPipeSource(const QString &name, const QString &description = QString());
    // Loads a null source (silence) named name that carries the description; true on success.
    bool loadNullSource(const QString &name, const QString &description);
    bool setDefaultSource(const QString &name);
    // Writes the bytes into a pipe source's FIFO at once (64 KiB at most, so the write never
    // blocks); true when all were written.
    static bool writePipe(const QString &fifo, const QByteArray &pcm);
    // Starts sox writing a sine tone of the frequency (16 kHz mono s16le, at half volume) into
    // the FIFO for the seconds given; the process ends with the returned object.
    std::unique_ptr<QProcess> feedTone(const QString &fifo, int frequency, double seconds);

    // The number of record streams connected to the daemon's sources; -1 when pactl failed.
    // A pipe source drops what is written while no stream records it: feed it only once the
    // capture under test has connected.
    int recordingStreams();

    // Loads a null sink of that rate (stereo); true on success.
    bool loadNullSink(const QString &name, int rate);
    bool setDefaultSink(const QString &name);
    // Suspends (no audio at all, also on its monitor) or resumes a sink.
    bool suspendSink(const QString &name, bool suspend);
    // Starts paplay playing the sound file into the sink; the process ends with the returned
    // object. waitForFinished on it tells when the file has been played.
    std::unique_ptr<QProcess> play(const QString &file, const QString &sink = QStringLiteral("null"));

    // The number of playback streams connected to the daemon's sinks; -1 when pactl failed.
    int playingStreams();
    // Of those, the streams not corked: sound being played. A GStreamer sink opens a corked
    // "pulsesink probe" stream for a moment before the stream it plays on.
    int uncorkedStreams();

    // Runs pactl against the daemon; true when it exited with 0.
    bool pactl(const QStringList &arguments, QString *output = nullptr);

private:
    static QString propertiesArgument(const QString &description);
    QProcessEnvironment environment() const;

    std::unique_ptr<QTemporaryDir> m_runtime;
    std::unique_ptr<QProcess> m_daemon;
    QByteArray m_previousRuntime;
    bool m_hadRuntime = false;
    QString m_error;
};
