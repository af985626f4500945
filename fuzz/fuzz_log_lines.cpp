// Log text as the log tools follow it: the same lines, in order, whatever the chunks in which
// the bytes arrive, straight into the line assembler and through a growing file.
#include "FuzzSupport.h"
#include "util/LogFollower.h"

#include <QDir>
#include <QFile>

#include <cstdlib>

namespace {

// Chunk sizes from a small generator seeded by the input's first bytes.
QList<int> chunking(const QByteArray &input, int chunks)
{
    quint32 state = 2166136261u;
    for (int i = 0; i < qMin(4, input.size()); ++i)
        state = (state ^ quint8(input.at(i))) * 16777619u;
    QList<int> sizes;
    for (int i = 0; i < chunks; ++i) {
        state = state * 1664525u + 1013904223u;
        sizes << int(state >> 24) % 64;
    }
    return sizes;
}

QStringList assembleWhole(const QByteArray &text, int cap, QByteArray *pending)
{
    LogLineAssembler whole(cap);
    whole.feed(text);
    *pending = whole.pending();
    return whole.takeLines();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    KelvarinFuzz::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = KelvarinFuzz::bytes(data, size);
    if (input.isEmpty())
        return 0;
    // The first byte picks the line cap (small, so overlong lines are met), the rest is the text.
    const int cap = 4 + quint8(input.at(0)) % 61;
    const QByteArray text = input.mid(1);

    QByteArray wholePending;
    const QStringList whole = assembleWhole(text, cap, &wholePending);
    LogLineAssembler pieces(cap);
    QStringList chunked;
    int at = 0;
    for (int piece : chunking(input, 4096)) {
        if (at >= text.size())
            break;
        pieces.feed(text.constData() + at, qMin(piece, text.size() - at));
        at += piece;
        chunked += pieces.takeLines();
    }
    if (chunked != whole || pieces.pending() != wholePending)
        std::abort();
    for (const QString &line : whole) {
        if (line.isEmpty() || line.contains(QLatin1Char('\n')))
            std::abort();
    }

    // The same text written into a file in pieces and followed, with the default cap.
    QByteArray filePending;
    const QStringList fileWhole = assembleWhole(text, LogLineAssembler::DefaultMaxLineBytes, &filePending);
    const QString path = KelvarinFuzz::home() + QStringLiteral("/follow.log");
    QFile::remove(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        std::abort();
    LogFollower follower(path);
    LogFollower stepper(path); // a few lines at a time, none skipped
    if (!follower.startAtEnd() || !stepper.startAtEnd())
        std::abort();
    QStringList followed;
    QStringList stepped;
    at = 0;
    for (int piece : chunking(text, 16)) {
        if (at >= text.size())
            break;
        file.write(text.constData() + at, qMin(piece * 8, text.size() - at));
        at += piece * 8;
        followed += follower.readNew();
        stepped += stepper.readNext(1 + piece % 3);
    }
    if (at < text.size())
        file.write(text.constData() + at, text.size() - at);
    followed += follower.readNew();
    for (QStringList more = stepper.readNext(2); !more.isEmpty(); more = stepper.readNext(2))
        stepped += more;
    if (followed != fileWhole || follower.position() != text.size() - filePending.size())
        std::abort();
    if (stepped != fileWhole || stepper.position() != follower.position())
        std::abort();
    // The last lines read back from the end: complete ones only, an unfinished one waits for
    // its end.
    QStringList last = follower.readLast(3);
    const QStringList expected = fileWhole.mid(qMax(0, fileWhole.size() - 3));
    if (last != expected)
        std::abort();
    return 0;
}
