#include "QsLog.h"

#include <QDateTime>
#include <QMutex>
#include <QMutexLocker>
#include <QVector>

#include <cstring>
#include <mutex>
#include <string>

namespace QsLogging {

namespace {
const char *const kLevelNames[] = {"TRACE", "DEBUG", "INFO ", "WARN ", "ERROR", "FATAL", ""};

std::atomic<Logger *> s_instance{nullptr};
std::atomic<Logger::ErrorHook> s_errorHook{nullptr};
std::mutex s_instanceMutex;

// Length of "yyyy-MM-ddThh:mm:ss.zzz".
constexpr int kStampSize = 23;

// Writes the local time stamp of now; the date and time part is formatted once per second
// (per thread), the milliseconds on every call.
void writeTimeStamp(char *out)
{
    thread_local qint64 second = -1;
    thread_local char stamp[kStampSize + 1] = {};
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 ms = ((now % 1000) + 1000) % 1000;
    const qint64 thisSecond = (now - ms) / 1000;
    if (thisSecond != second) {
        const QByteArray text = QDateTime::fromMSecsSinceEpoch(thisSecond * 1000)
                                    .toString(QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz"))
                                    .toLatin1();
        if (text.size() == kStampSize) {
            std::memcpy(stamp, text.constData(), kStampSize);
            second = thisSecond;
        } else {
            // A year beyond four digits: take the text as it is (up to the size) and try again next time.
            std::memset(stamp, ' ', kStampSize);
            std::memcpy(stamp, text.constData(), size_t(qMin(int(text.size()), kStampSize)));
        }
    }
    stamp[20] = char('0' + ms / 100);
    stamp[21] = char('0' + ms / 10 % 10);
    stamp[22] = char('0' + ms % 10);
    std::memcpy(out, stamp, kStampSize);
}

// Appends the UTF-8 form of the text, as QString::toUtf8 gives it (an unpaired surrogate
// becomes '?'), without an intermediate copy.
void appendUtf8(std::string &out, const QString &text)
{
    const size_t start = out.size();
    out.resize(start + size_t(text.size()) * 3);
    char *o = &out[start];
    const ushort *c = text.utf16();
    const ushort *const end = c + text.size();
    while (c < end) {
        const uint u = *c++;
        if (u < 0x80) {
            *o++ = char(u);
        } else if (u < 0x800) {
            *o++ = char(0xC0 | (u >> 6));
            *o++ = char(0x80 | (u & 0x3F));
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            if (u <= 0xDBFF && c < end && *c >= 0xDC00 && *c <= 0xDFFF) {
                const uint cp = 0x10000 + ((u - 0xD800) << 10) + (*c++ - 0xDC00);
                *o++ = char(0xF0 | (cp >> 18));
                *o++ = char(0x80 | ((cp >> 12) & 0x3F));
                *o++ = char(0x80 | ((cp >> 6) & 0x3F));
                *o++ = char(0x80 | (cp & 0x3F));
            } else {
                *o++ = '?';
            }
        } else {
            *o++ = char(0xE0 | (u >> 12));
            *o++ = char(0x80 | ((u >> 6) & 0x3F));
            *o++ = char(0x80 | (u & 0x3F));
        }
    }
    out.resize(size_t(o - out.data()));
}
} // namespace

const char *levelName(Level level)
{
    const int index = static_cast<int>(level);
    if (index < 0 || index > OffLevel)
        return kLevelNames[InfoLevel];
    return kLevelNames[index];
}

class LoggerImpl
{
public:
    QMutex mutex;
    QVector<DestinationPtr> destinations;
};

Destination::~Destination() = default;

int Destination::truncateFile(const QString &, QString *)
{
    return -1;
}

void Destination::writeLine(const LogLine &line, Level level)
{
    write(line.text(), level);
}

const QString &LogLine::text() const
{
    if (!m_textMade) {
        m_text.reserve(m_header.size() + m_message.size());
        m_text += m_header;
        m_text += m_message;
        m_textMade = true;
    }
    return m_text;
}

Logger &Logger::instance()
{
    Logger *logger = s_instance.load(std::memory_order_acquire);
    if (!logger) {
        std::lock_guard<std::mutex> lock(s_instanceMutex);
        logger = s_instance.load(std::memory_order_relaxed);
        if (!logger) {
            logger = new Logger;
            s_instance.store(logger, std::memory_order_release);
        }
    }
    return *logger;
}

void Logger::destroyInstance()
{
    std::lock_guard<std::mutex> lock(s_instanceMutex);
    delete s_instance.exchange(nullptr);
}

Level Logger::levelFromLogMessage(const QString &logMessage, bool *conversionSucceeded)
{
    if (conversionSucceeded)
        *conversionSucceeded = true;
    for (int i = TraceLevel; i <= FatalLevel; ++i) {
        if (logMessage.startsWith(QLatin1String(kLevelNames[i])))
            return static_cast<Level>(i);
    }
    if (conversionSucceeded)
        *conversionSucceeded = false;
    return OffLevel;
}

void Logger::writeLog(const QString &text, Level level)
{
    if (instance().loggingLevel() != TraceLevel)
        return;
    Helper(level).stream() << text;
}

void Logger::setErrorHook(ErrorHook hook)
{
    s_errorHook.store(hook, std::memory_order_release);
}

Logger::ErrorHook Logger::errorHook()
{
    return s_errorHook.load(std::memory_order_acquire);
}

Logger::Logger() : m_level(InfoLevel), d(new LoggerImpl)
{
    d->destinations.reserve(2);
}

Logger::~Logger()
{
    delete d;
}

void Logger::addDestination(DestinationPtr destination)
{
    Q_ASSERT(destination.data());
    QMutexLocker lock(&d->mutex);
    d->destinations.push_back(destination);
}

bool Logger::truncateFile(const QString &filePath, QString *error, bool *owned)
{
    QMutexLocker lock(&d->mutex);
    bool any = false;
    bool ok = true;
    for (const DestinationPtr &destination : qAsConst(d->destinations)) {
        const int result = destination->truncateFile(filePath, error);
        if (result < 0)
            continue;
        any = true;
        ok = ok && result > 0;
    }
    if (owned)
        *owned = any;
    return any && ok;
}

void Logger::setLoggingLevel(Level newLevel)
{
    m_level.store(newLevel, std::memory_order_relaxed);
}

void Logger::setIncludeTimestamp(bool e)
{
    m_includeTimeStamp.store(e, std::memory_order_relaxed);
}

bool Logger::includeTimestamp() const
{
    return m_includeTimeStamp.load(std::memory_order_relaxed);
}

void Logger::setIncludeLogLevel(bool l)
{
    m_includeLogLevel.store(l, std::memory_order_relaxed);
}

bool Logger::includeLogLevel() const
{
    return m_includeLogLevel.load(std::memory_order_relaxed);
}

void Logger::write(const LogLine &line, Level level)
{
    QMutexLocker lock(&d->mutex);
    for (const DestinationPtr &destination : qAsConst(d->destinations))
        destination->writeLine(line, level);
}

namespace {
// Capacity a kept line is brought back to after an exceptionally long line.
constexpr int kKeptCapacity = 256;
constexpr int kLongLine = 32768;
} // namespace

// The text the stream writes, and the UTF-8 bytes of the finished line.
struct Logger::Helper::Line
{
    Line() { text.reserve(kKeptCapacity); }
    QString text;
    QDebug debug{&text};
    std::string bytes;
    bool busy = false;
};

namespace {

// Set when the thread's kept line has been destroyed (a line logged from a later thread-exit
// destructor gets its own).
thread_local bool t_keptLineGone = false;

struct KeptLine : Logger::Helper::Line
{
    ~KeptLine() { t_keptLineGone = true; }
};
} // namespace

Logger::Helper::Helper(Level logLevel) : level(logLevel), ownLine(true)
{
    if (!t_keptLineGone) {
        thread_local KeptLine kept;
        if (!kept.busy) {
            line = &kept;
            ownLine = false;
            kept.busy = true;
            kept.text.resize(0); // keeps the reserved capacity
            kept.debug.resetFormat();
            return;
        }
    }
    line = new Line;
}

Logger::Helper::~Helper()
{
    if (hookFrom < 0 || Logger::instance().loggingLevel() <= level)
        writeToLog();
    if (hookFrom >= 0) {
        if (const ErrorHook hook = errorHook()) {
            // The hook may log itself (a line of its own on this thread): it gets a copy.
            const QString message = line->text.mid(hookFrom);
            hook(message, level);
        }
    }
    if (ownLine) {
        delete line;
        return;
    }
    if (line->text.capacity() > kLongLine) {
        line->text.resize(0);
        line->text.squeeze();
        line->text.reserve(kKeptCapacity);
    }
    if (line->bytes.capacity() > size_t(kLongLine))
        std::string().swap(line->bytes);
    line->busy = false;
}

Logger::Helper::Helper(Level logLevel, const char *file, int lineNumber) : Helper(logLevel)
{
    // " @ " and the decimal digits, written from the end.
    char number[16];
    char *end = number + sizeof number;
    char *p = end;
    *--p = ' ';
    unsigned value = lineNumber < 0 ? 0u - unsigned(lineNumber) : unsigned(lineNumber);
    do {
        *--p = char('0' + value % 10);
        value /= 10;
    } while (value);
    if (lineNumber < 0)
        *--p = '-';
    QString &text = line->text;
    text.append(QLatin1String(file));
    text.append(QLatin1String(" @ "));
    text.append(QLatin1String(p, int(end - p)));
}

Logger::Helper::Helper(Level logLevel, const char *file, int lineNumber, ErrorStatement)
    : Helper(logLevel, file, lineNumber)
{
    hookFrom = line->text.size();
}

QDebug &Logger::Helper::stream()
{
    return line->debug;
}

// "[" level " " time stamp " " "] " message: the header is ASCII, the line's UTF-8 bytes are
// built once, into the kept line's buffer.
void Logger::Helper::writeToLog()
{
    Logger &logger = Logger::instance();
    char header[16 + kStampSize]; // "[" level " " stamp " " "] " is 33 characters
    int headerSize = 0;
    header[headerSize++] = '[';
    if (logger.includeLogLevel()) {
        const char *name = levelName(level);
        const size_t nameSize = std::strlen(name);
        std::memcpy(header + headerSize, name, nameSize);
        headerSize += int(nameSize);
        header[headerSize++] = ' ';
    }
    if (logger.includeTimestamp()) {
        writeTimeStamp(header + headerSize);
        headerSize += kStampSize;
        header[headerSize++] = ' ';
    }
    header[headerSize++] = ']';
    header[headerSize++] = ' ';

    std::string &bytes = line->bytes;
    bytes.assign(header, size_t(headerSize));
    const QString &buffer = line->text;
    appendUtf8(bytes, buffer);
    const int size = int(bytes.size());
    bytes.push_back('\n');
    const LogLine logLine(QLatin1String(header, headerSize), buffer, bytes.data(), size);
    logger.write(logLine, level);
}

} // namespace QsLogging
