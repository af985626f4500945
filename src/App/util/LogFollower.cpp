#include "util/LogFollower.h"

#include <QFile>

#include <cstring>

#include <sys/stat.h>

namespace {

bool isContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

LogLineAssembler::LogLineAssembler(int maxLineBytes) : m_maxLineBytes(qMax(4, maxLineBytes)) {}

int LogLineAssembler::cutAt(const char *data, int size) const
{
    // The next piece begins at a character's first byte where one lies close enough.
    int cut = qMin(size, m_maxLineBytes);
    if (cut < size) {
        int at = cut;
        while (at > cut - 4 && at > 0 && isContinuationByte(data[at]))
            --at;
        if (at > 0 && !isContinuationByte(data[at]))
            cut = at;
    }
    return cut;
}

void LogLineAssembler::addLine(const char *data, int size)
{
    if (size <= 0)
        return;
    m_lines << QString::fromUtf8(data, size);
    if (m_keepLast > 0 && m_lines.size() >= 2 * m_keepLast + 16)
        m_lines.erase(m_lines.begin(), m_lines.end() - m_keepLast);
}

void LogLineAssembler::emitLine(const char *data, int size)
{
    if (size > 0 && data[size - 1] == '\r')
        --size;
    while (size > m_maxLineBytes) {
        const int cut = cutAt(data, size);
        addLine(data, cut);
        data += cut;
        size -= cut;
    }
    addLine(data, size);
}

void LogLineAssembler::feed(const char *data, qint64 size)
{
    const char *end = data + size;
    while (data < end) {
        const char *lineEnd = static_cast<const char *>(std::memchr(data, '\n', size_t(end - data)));
        if (!lineEnd) {
            m_pending.append(data, int(end - data));
            // Pieces of an overlong tail leave room for a '\r' that a line end may still strip.
            while (m_pending.size() > m_maxLineBytes + 1) {
                const int cut = cutAt(m_pending.constData(), m_pending.size());
                addLine(m_pending.constData(), cut);
                m_pending.remove(0, cut);
            }
            return;
        }
        if (m_pending.isEmpty()) {
            emitLine(data, int(lineEnd - data));
        } else {
            m_pending.append(data, int(lineEnd - data));
            emitLine(m_pending.constData(), m_pending.size());
            m_pending.clear();
        }
        data = lineEnd + 1;
    }
}

QStringList LogLineAssembler::takeLines()
{
    if (m_keepLast > 0 && m_lines.size() > m_keepLast)
        m_lines.erase(m_lines.begin(), m_lines.end() - m_keepLast);
    QStringList lines;
    lines.swap(m_lines);
    return lines;
}

void LogLineAssembler::reset()
{
    m_pending.clear();
    m_lines.clear();
}

LogFollower::LogFollower(const QString &path) : m_path(path) {}

LogFollower::~LogFollower() = default;

void LogFollower::setPath(const QString &path)
{
    close();
    m_path = path;
}

void LogFollower::rewind()
{
    m_pos = 0;
    m_assembler.reset();
}

qint64 LogFollower::position() const
{
    return m_pos - m_assembler.pending().size();
}

LogFollower::PathState LogFollower::pathState() const
{
    struct stat atPath;
    if (::stat(QFile::encodeName(m_path).constData(), &atPath) != 0 || !S_ISREG(atPath.st_mode))
        return PathState::Missing;
    struct stat opened;
    if (!m_file.isOpen() || ::fstat(m_file.handle(), &opened) != 0)
        return PathState::Other;
    return atPath.st_dev == opened.st_dev && atPath.st_ino == opened.st_ino ? PathState::Same
                                                                            : PathState::Other;
}

qint64 LogFollower::openSize() const
{
    struct stat opened;
    if (::fstat(m_file.handle(), &opened) != 0)
        return 0;
    return qint64(opened.st_size);
}

bool LogFollower::open()
{
    close();
    m_file.setFileName(m_path);
    // Unbuffered: every byte read is one asked for, and the position is exactly ours.
    if (!m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    struct stat opened;
    if (::fstat(m_file.handle(), &opened) != 0 || !S_ISREG(opened.st_mode)) {
        m_file.close();
        return false;
    }
    return true;
}

void LogFollower::close()
{
    if (m_file.isOpen())
        m_file.close();
    m_pos = 0;
    m_assembler.reset();
}

bool LogFollower::readForward(qint64 end)
{
    if (!m_file.seek(m_pos))
        return false;
    QByteArray chunk(int(qMin(end - m_pos, ChunkBytes)), Qt::Uninitialized);
    while (m_pos < end) {
        const qint64 got = m_file.read(chunk.data(), qMin(end - m_pos, ChunkBytes));
        if (got <= 0)
            return got == 0;
        m_bytesRead += got;
        m_pos += got;
        m_assembler.feed(chunk.constData(), got);
    }
    return true;
}

qint64 LogFollower::scanBack(qint64 floor, qint64 end, int n, bool tailCounts, QByteArray *bytes)
{
    // Never further back than the budget: a stretch without enough line ends is cut there.
    const qint64 limit = qMax(floor, end - ScanBackBytes);
    QList<QByteArray> blocks;
    qint64 blockStart = end;
    // The offset of the line end of the line being measured (end for a counted tail); -1
    // while the last line end has not been seen.
    qint64 lineEnd = tailCounts ? end : -1;
    char byteAfterBlock = 0; // the first byte of the block read before (further on)
    int counted = 0;
    qint64 start = floor;
    bool done = false;
    while (!done && blockStart > limit) {
        const qint64 from = qMax(limit, blockStart - ChunkBytes);
        QByteArray block(int(blockStart - from), Qt::Uninitialized);
        if (!m_file.seek(from) || m_file.read(block.data(), block.size()) != block.size())
            return -1;
        m_bytesRead += block.size();
        for (int i = block.size() - 1; i >= 0; --i) {
            if (block.at(i) != '\n')
                continue;
            const qint64 at = from + i;
            if (n <= 0) {
                start = at + 1;
                done = true;
                break;
            }
            if (lineEnd >= 0) {
                const qint64 length = lineEnd - at - 1;
                const char first = i + 1 < block.size() ? block.at(i + 1) : byteAfterBlock;
                if (length > 1 || (length == 1 && first != '\r'))
                    ++counted;
                if (counted >= n) {
                    start = at + 1;
                    done = true;
                    break;
                }
            }
            lineEnd = at;
        }
        byteAfterBlock = block.isEmpty() ? byteAfterBlock : block.at(0);
        blocks.prepend(block);
        blockStart = from;
    }
    if (!done && limit > floor) {
        // The budget ran out: the text starts after the earliest line end read, so that no
        // line is handed out cut at its start; without one, at the budget's start.
        start = lineEnd >= 0 && lineEnd < end ? lineEnd + 1 : limit;
    }
    QByteArray joined;
    joined.reserve(int(end - blockStart));
    for (const QByteArray &block : qAsConst(blocks))
        joined += block;
    *bytes = joined.mid(int(start - blockStart));
    return start;
}

bool LogFollower::readTo(qint64 end, int maxLines)
{
    if (end <= m_pos)
        return true;
    if (maxLines <= 0 || end - m_pos <= ChunkBytes)
        return readForward(end);
    QByteArray tail;
    const qint64 start = scanBack(m_pos, end, maxLines, false, &tail);
    if (start < 0)
        return false;
    if (start > m_pos)
        m_assembler.reset(); // the older lines, the unfinished one among them, are not kept
    m_assembler.feed(tail);
    m_pos = end;
    return true;
}

bool LogFollower::startAtEnd()
{
    m_failed = false;
    const bool missing = pathState() == PathState::Missing;
    if (missing || !open()) {
        close();
        m_failed = !missing;
        return false;
    }
    // The unfinished last line, if any, waits in the assembler for its end.
    const qint64 size = openSize();
    QByteArray tail;
    if (scanBack(qMax<qint64>(0, size - LogLineAssembler::DefaultMaxLineBytes), size, 0, false, &tail) < 0) {
        close();
        m_failed = true;
        return false;
    }
    m_assembler.reset();
    m_assembler.feed(tail);
    m_pos = size;
    return true;
}

QStringList LogFollower::readLast(int maxLines)
{
    m_failed = false;
    if (pathState() != PathState::Same) {
        if (pathState() == PathState::Missing) {
            close();
            return {};
        }
        if (!open()) {
            close();
            m_failed = true;
            return {};
        }
    }
    m_pos = 0;
    m_assembler.reset();
    m_assembler.setKeepLast(maxLines);
    const qint64 size = openSize();
    bool ok;
    if (maxLines > 0) {
        QByteArray tail;
        ok = scanBack(0, size, maxLines, false, &tail) >= 0;
        if (ok)
            m_assembler.feed(tail);
        m_pos = size;
    } else {
        ok = readForward(size);
    }
    // An unfinished last line waits for its end and is handed back once by following.
    const QStringList lines = m_assembler.takeLines();
    m_failed = !ok;
    return lines;
}

bool LogFollower::settle(QStringList *lines, int maxLines)
{
    const PathState state = pathState();
    if (m_file.isOpen() && state != PathState::Same) {
        // Renamed or deleted: what was written into it before comes from the open handle, its
        // unfinished tail as a last line, since nothing more can end it.
        readTo(openSize(), maxLines);
        *lines += m_assembler.takeLines();
        if (!m_assembler.pending().isEmpty()) {
            const QByteArray last = m_assembler.pending();
            m_assembler.reset();
            m_assembler.feed(last + '\n');
            *lines += m_assembler.takeLines();
        }
        close();
        ++m_restarts;
    } else if (m_file.isOpen() && openSize() < m_pos) {
        // Shrunk (truncated in place): its new content starts at 0.
        m_pos = 0;
        m_assembler.reset();
        ++m_restarts;
    }
    if (state == PathState::Missing)
        return false;
    if (!m_file.isOpen() && !open()) {
        m_failed = true;
        return false;
    }
    return true;
}

QStringList LogFollower::readNew(int maxLines)
{
    m_failed = false;
    m_assembler.setKeepLast(maxLines);
    QStringList lines;
    if (!settle(&lines, maxLines))
        return lines;
    readTo(openSize(), maxLines);
    lines += m_assembler.takeLines();
    if (maxLines > 0 && lines.size() > maxLines)
        lines.erase(lines.begin(), lines.end() - maxLines);
    return lines;
}

QStringList LogFollower::readNext(int maxLines)
{
    m_failed = false;
    m_assembler.setKeepLast(0);
    QStringList lines;
    if (!settle(&lines, 0))
        return lines;
    const qint64 end = openSize();
    if (m_pos >= end || !m_file.seek(m_pos))
        return lines;
    QByteArray chunk(int(qMin(end - m_pos, ChunkBytes)), Qt::Uninitialized);
    int count = 0;
    while (m_pos < end) {
        const qint64 got = m_file.read(chunk.data(), qMin(end - m_pos, ChunkBytes));
        if (got <= 0)
            break;
        m_bytesRead += got;
        // Line by line, so that the position can stop right after the last line handed back.
        const char *data = chunk.constData();
        qint64 used = 0;
        while (used < got) {
            const char *lineEnd =
                static_cast<const char *>(std::memchr(data + used, '\n', size_t(got - used)));
            const qint64 upTo = lineEnd ? lineEnd - data + 1 : got;
            m_assembler.feed(data + used, upTo - used);
            used = upTo;
            const QStringList done = m_assembler.takeLines();
            count += done.size();
            lines += done;
            if (maxLines > 0 && count >= maxLines)
                break;
        }
        m_pos += used;
        if (maxLines > 0 && count >= maxLines)
            break;
        if (used < got)
            break;
        if (m_pos < end && !m_file.seek(m_pos))
            break;
    }
    return lines;
}
