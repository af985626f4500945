#pragma once

#include "CommExport.h"
#include "QsLogLevel.h"

#include <QSharedPointer>
#include <QString>

class QObject;

namespace QsLogging {

// One finished line as the logger hands it to its destinations: the header (level and time
// stamp, ASCII), the message text, and the whole line's UTF-8 bytes followed by a line end.
class COMM_EXPORT LogLine
{
public:
    LogLine(QLatin1String header, const QString &message, const char *utf8, int utf8Size)
        : m_header(header), m_message(message), m_utf8(utf8), m_utf8Size(utf8Size)
    {}
    LogLine(const LogLine &) = delete;
    LogLine &operator=(const LogLine &) = delete;

    // The line's text, made on first use.
    const QString &text() const;
    // The UTF-8 bytes without the line end; utf8()[utf8Size()] is the '\n'.
    const char *utf8() const { return m_utf8; }
    int utf8Size() const { return m_utf8Size; }

private:
    QLatin1String m_header;
    const QString &m_message;
    const char *m_utf8;
    int m_utf8Size;
    mutable QString m_text;
    mutable bool m_textMade = false;
};

class COMM_EXPORT Destination
{
public:
    typedef void (*LogFunction)(const QString &message, Level level);

    virtual ~Destination();
    virtual void write(const QString &message, Level level) = 0;
    // The logger's way in; the default hands the line's text to write().
    virtual void writeLine(const LogLine &line, Level level);
    virtual bool isValid() = 0;
    // Empties the destination's file when it writes the file at that path: 1 when emptied, 0
    // when that failed (the reason in error), -1 when the path is not its file.
    virtual int truncateFile(const QString &filePath, QString *error);
};
typedef QSharedPointer<Destination> DestinationPtr;

struct COMM_EXPORT MaxSizeBytes
{
    MaxSizeBytes() = default;
    explicit MaxSizeBytes(qint64 size) : size(size) {}
    qint64 size = 0;
};

struct COMM_EXPORT MaxOldLogCount
{
    MaxOldLogCount() = default;
    explicit MaxOldLogCount(int count) : count(count) {}
    int count = 0;
};

enum LogRotationOption
{
    DisableLogRotation = 0,
    EnableLogRotation = 1
};

class COMM_EXPORT DestinationFactory
{
public:
    static DestinationPtr MakeFileDestination(const QString &filePath,
                                              LogRotationOption rotation = DisableLogRotation,
                                              const MaxSizeBytes &sizeInBytesToRotateAfter = MaxSizeBytes(),
                                              const MaxOldLogCount &oldLogsToKeep = MaxOldLogCount());
    static DestinationPtr
    MakeLevelFileDestination(const QString &filePath, Level lowest, Level highest,
                             LogRotationOption rotation = DisableLogRotation,
                             const MaxSizeBytes &sizeInBytesToRotateAfter = MaxSizeBytes(),
                             const MaxOldLogCount &oldLogsToKeep = MaxOldLogCount());
    static DestinationPtr MakeDebugOutputDestination();
    static DestinationPtr MakeFunctorDestination(Destination::LogFunction f);
    // The receiver's member is called queued with (QString message, int level).
    static DestinationPtr MakeFunctorDestination(QObject *receiver, const char *member);
};

} // namespace QsLogging
