// Saves a meeting from prepared channel files as the meeting's save thread does, without the
// upload: chat list, stereo PCM and WAV, then the channel files are removed. Arguments:
// microphone file, system-sound file (either may be ""), recordings folder, raw-data folder,
// MAC text; optionally the application name whose data folder (and recording database) to use
// and the createTime of the meeting's row, which is then completed before the channel files go,
// and a named point of the save ("wav committed", "sources removed") where the program ends at
// once (exit code 3). Prints "saving" before and "saved <wav>" after; exits 1 when no WAV was made.
#include "logic/businessLogic/SpeakerFuncImpl.h"

#include <QCoreApplication>

#include <cstdio>
#include <unistd.h>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6 && args.size() != 8 && args.size() != 9) {
        std::fprintf(stderr, "usage: peer_meeting_save mic speaker recordFolder rawFolder mac "
                             "[appName createTime [stopAt]]\n");
        return 2;
    }
    const bool listed = args.size() >= 8;
    if (listed)
        QCoreApplication::setApplicationName(args.at(6));
    if (args.size() == 9) {
        const QByteArray stopAt = args.at(8).toUtf8();
        SaveThread::setStepHook([stopAt](const char *step) {
            if (stopAt == step)
                _exit(3);
        });
    }
    MeetingSave save;
    save.createTime = listed ? args.at(7).toLongLong() : 1;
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
    const bool kept = SaveThread::saveFiles(save, chats, wav, duration);
    if (listed) {
        SaveThread::listSaved(save, kept, chats, wav, duration);
    } else if (kept) {
        // No row to complete: the channel files go with the WAV committed.
        QFile::remove(save.micPart);
        QFile::remove(save.speakerPart);
    }
    if (!kept)
        return 1;
    std::printf("saved %s\n", qPrintable(wav));
    std::fflush(stdout);
    return 0;
}
