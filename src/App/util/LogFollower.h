#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

// Turns a byte stream into complete lines. A line ends at '\n' (one '\r' before it is dropped)
// and is decoded from UTF-8 whole, so no character is cut; empty lines are skipped; an
// unfinished tail waits for its line end. A line longer than the cap is handed out in pieces
// of at most that many bytes, each cut before a UTF-8 character, whatever the chunking.
class LogLineAssembler
{
public:
    static constexpr int DefaultMaxLineBytes = 1 << 20;

    explicit LogLineAssembler(int maxLineBytes = DefaultMaxLineBytes);

    // Keeps only the newest n lines of those not yet taken (0: all).
    void setKeepLast(int n) { m_keepLast = n; }
    void feed(const char *data, qint64 size);
    void feed(const QByteArray &bytes) { feed(bytes.constData(), bytes.size()); }
    // The lines completed since the last call, oldest first.
    QStringList takeLines();
    // The unfinished tail.
    const QByteArray &pending() const { return m_pending; }
    // Drops the tail and the lines not yet taken.
    void reset();

private:
    void addLine(const char *data, int size);
    void emitLine(const char *data, int size);
    int cutAt(const char *data, int size) const;

    int m_maxLineBytes;
    int m_keepLast = 0;
    QByteArray m_pending;
    QStringList m_lines;
};

// The one way the log tools read a growing text file. Reads from its position to the end in
// bounded chunks and hands back complete, non-empty lines; keeps the file open between reads
// and knows it by identity, so that the last lines of a renamed or deleted file are still read
// from the open handle before the new file at the path is read from its start. A file that
// became shorter than the position is read again from its start. Not thread-safe: one reader.
class LogFollower
{
public:
    static constexpr qint64 ChunkBytes = 64 * 1024;
    // The most a read from the end (readLast, a large append for readNew) reads back.
    static constexpr qint64 ScanBackBytes = 8 * 1024 * 1024;

    explicit LogFollower(const QString &path = QString());
    ~LogFollower();
    LogFollower(const LogFollower &) = delete;
    LogFollower &operator=(const LogFollower &) = delete;

    // Follows another path from its start; closes the file followed so far.
    void setPath(const QString &path);
    QString path() const { return m_path; }

    // Opens the file and places the position right after its last complete line, reading
    // nothing before it. False when the file is missing or cannot be opened (position 0).
    bool startAtEnd();
    // The last maxLines complete lines of the whole file (all of them for 0); with a limit only
    // the file's tail is read. An unfinished last line is left out: following hands it back
    // once it is complete. Empty, with lastReadFailed(), when the file cannot be opened.
    QStringList readLast(int maxLines);
    // The lines appended since the last read, at most the newest maxLines of them (all for 0):
    // a larger append is read only from where those lines begin. Lines of a renamed or deleted
    // file come first, then those of the file now at the path.
    QStringList readNew(int maxLines = 0);
    // The next complete lines from the position on, at most maxLines of them (all for 0), the
    // position then right after the last one: nothing is skipped. The rest of a renamed or
    // deleted file is handed back whole, since its handle is closed afterwards.
    QStringList readNext(int maxLines);

    // Reads the open file again from its start (after it was emptied in place).
    void rewind();

    // The byte offset right after the last complete line handed back.
    qint64 position() const;
    // Whether the last read could not open the file at the path (a missing file is no failure).
    bool lastReadFailed() const { return m_failed; }
    // Bytes read from files so far.
    qint64 bytesRead() const { return m_bytesRead; }
    void resetBytesRead() { m_bytesRead = 0; }
    // How often reading started again at 0 because the file shrank or was replaced.
    int restarts() const { return m_restarts; }

private:
    enum class PathState
    {
        Same,    // the path names the open file
        Other,   // the path names another file, or nothing is open
        Missing, // no regular file at the path
    };
    PathState pathState() const;
    // Settles the file to read: the rest of a replaced or deleted file goes into lines, a shrunk
    // file starts again at 0; false when no file can be read now.
    bool settle(QStringList *lines, int maxLines);
    bool open();
    void close();
    qint64 openSize() const;
    // Reads [m_pos, end) of the open file into the assembler; with maxLines only from where
    // the newest maxLines complete lines begin when that lies further on.
    bool readTo(qint64 end, int maxLines);
    bool readForward(qint64 end);
    // Reads [floor, end) backwards until n non-empty lines are behind the returned start
    // (counting the unfinished tail when tailCounts), at most ScanBackBytes; the bytes from the
    // start to end.
    qint64 scanBack(qint64 floor, qint64 end, int n, bool tailCounts, QByteArray *bytes);

    QString m_path;
    QFile m_file;
    qint64 m_pos = 0; // bytes of the open file consumed, the unfinished tail included
    qint64 m_bytesRead = 0;
    int m_restarts = 0;
    bool m_failed = false;
    LogLineAssembler m_assembler;
};
