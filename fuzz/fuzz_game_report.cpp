// The gaming mouse's reports: the first is its information report, the others are decoded as
// state reports; each decoded report is then changed by a setter and sent back.
#include "FuzzSupport.h"
#include "logic/businessLogic/monitor/GameDevListener.h"

#include <QCoreApplication>

#include <vector>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    KelvarinFuzz::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> reports = KelvarinFuzz::reports(KelvarinFuzz::bytes(data, size));
    {
        // Without a context the listener writes nothing: only the decoding runs.
        GameDevListener listener(nullptr);
        for (int i = 0; i < reports.size(); ++i) {
            // Exactly the report's bytes, so that reading past them is found.
            std::vector<unsigned char> report(reports.at(i).begin(), reports.at(i).end());
            const unsigned char *bytes = report.empty() ? nullptr : report.data();
            if (i == 0) {
                QString name;
                int sensor = 0;
                GameDevListener::decodeInformation(bytes, int(report.size()), &name, &sensor);
                continue;
            }
            listener.parseState(bytes, int(report.size()));
            if (!report.empty()) {
                listener.setCustomKey(report.front(), 0x11, 0x22);
                listener.cancelCustomKey(report.back());
            }
            listener.setLightingSpeed(3);
        }
        (void)listener.gameState();
    }
    QCoreApplication::processEvents();
    return 0;
}
