// Saves a meeting from prepared channel files as the meeting's save thread does, without the
// upload: chat list, stereo PCM and WAV, then the channel files are removed. Arguments:
// microphone file, system-sound file (either may be ""), recordings folder, raw-data folder,
// MAC text. Prints "saving" before and "saved <wav>" after; exits 1 when no WAV was made.
#include "logic/businessLogic/SpeakerFuncImpl.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6) {
        std::fprintf(stderr, "usage: peer_meeting_save mic speaker recordFolder rawFolder mac\n");
        return 2;
    }
    MeetingSave save;
    save.createTime = 1;
    save.micPart = args.at(1);
    save.speakerPart = args.at(2);
    save.recordFolder = args.at(3);
    save.rawFolder = args.at(4);
    save.mac = args.at(5);
    save.recordChats = {ChatInfo{QStringLiteral("Me"), 1, QStringLiteral("m"), QString()}};
    std::printf("saving\n");
    std::fflush(stdout);
    QString chats;
    QString wav;
    int duration = 0;
    if (!SaveThread::saveFiles(save, chats, wav, duration))
        return 1;
    std::printf("saved %s\n", qPrintable(wav));
    std::fflush(stdout);
    return 0;
}
