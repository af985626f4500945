// Saves one recording through the recording node: arguments are the recordings folder, the
// application name whose data folder (and recording database) to use, and a run number. Prints
// "saving" when the save starts and "done" when the node has reported it. With a fourth argument
// "capture" it prints "captured" after the last block and waits, the recording never stopped.
// With "at" and a named point of the save ("wav committed", "sources removed") it ends at once
// there (exit code 3).
#include "config/Configurations.h"
#include "config/PodMouseSetting.h"
#include "device/DeviceContext.h"
#include "logic/businessLogic/workflow/recording/RecordImp.h"
#include "logic/common/PendingSaves.h"

#include <QApplication>
#include <QDateTime>

#include <cstdio>
#include <unistd.h>

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 4)
        return 2;
    QCoreApplication::setApplicationName(QString::fromLocal8Bit(argv[2]));
    AppConfig &config = Configurations::get()->appConfig;
    config.defaultRecordPath = QString::fromLocal8Bit(argv[1]);
    // Nothing answers: the upload and the server record fail at once.
    config.apiScheme = QStringLiteral("http");
    config.appServer = QStringLiteral("127.0.0.1:9");
    const int run = QString::fromLocal8Bit(argv[3]).toInt();
    if (argc > 5 && QByteArray(argv[4]) == "at") {
        const QByteArray stopAt = argv[5];
        RecordImp::setSaveStepHook([stopAt](const char *step) {
            if (stopAt == step)
                _exit(3);
        });
    }

    PodMouseSetting setting;
    setting.m_category = 3;
    DeviceContext context;
    context.setting = &setting;
    RecordImp node;
    node.setContext(&context);
    const QDateTime time = QDateTime(QDate(2025, 3, 3), QTime(9, 5, 7)).addSecs(run * 60);
    node.setClock([time] { return time; });
    node.setMacAddressSource([] { return QStringLiteral("00:1A:2B:3C:4D:5E"); });
    node.setScheduler([&node](int, std::function<void()> action) {
        QMetaObject::invokeMethod(
            &node,
            [action] {
                std::printf("saving\n");
                std::fflush(stdout);
                action();
            },
            Qt::QueuedConnection);
    });
    node.finished = [](QString, QString) {
        std::printf("done\n");
        std::fflush(stdout);
        QCoreApplication::quit();
    };
    node.startHandle();
    // 64 MiB: long enough for a kill to land while the WAV is written.
    const QByteArray block(1 << 20, '\x10');
    for (int i = 0; i < 64; ++i)
        node.recordingData(block);
    if (argc > 4 && QByteArray(argv[4]) == "capture") {
        std::printf("captured\n");
        std::fflush(stdout);
        return app.exec();
    }
    node.stopHandle();
    const int code = app.exec();
    // As the quit does: the save's thread ends before the application object.
    PendingSaves::finish(PendingSaves::QuitWaitMs);
    return code;
}
