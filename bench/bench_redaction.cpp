// Cost of masking cut-off JSON replies for the log, by size: the time per character should not
// grow with the reply (a ratio near 1 between the largest and the smallest).
#include "BenchRow.h"
#include "orm/http/HttpRedaction.h"

#include <QElapsedTimer>
#include <QString>

#include <cstdio>

namespace {

// A reply of about the given size, cut off before its end.
QString cutOffReply(int size)
{
    QString text = QStringLiteral("{\"list\":[");
    while (text.size() < size)
        text += QStringLiteral("{\"name\":\"item\",\"token\":\"t\",\"url\":\"http://h/p\"},");
    return text + QStringLiteral("{\"password\":\"hunter2\",\"n\":\"x");
}

double nanosecondsPerCharacter(int size, int rounds)
{
    const QString reply = cutOffReply(size);
    QElapsedTimer timer;
    timer.start();
    int kept = 0;
    for (int i = 0; i < rounds; ++i)
        kept += HttpRedaction::body(reply).size();
    const double perCharacter = double(timer.nsecsElapsed()) / rounds / reply.size();
    std::printf("%8d characters  %10.1f ns/character  (%d)\n", reply.size(), perCharacter, kept / rounds);
    return perCharacter;
}

} // namespace

int main()
{
    const double small = nanosecondsPerCharacter(4 * 1024, 200);
    nanosecondsPerCharacter(40 * 1024, 20);
    const double large = nanosecondsPerCharacter(400 * 1024, 2);
    std::printf("ratio of the cost per character, 400 KB to 4 KB: %.2f\n", large / small);
    benchRow("redaction per character, 400 KB vs 4 KB", large, small, "ns", Better::Lower);
    return 0;
}
