#include "logic/businessLogic/GetWordThread.h"

#include "QsLog.h"
#include "logic/businessLogic/GetWordLib.h"
#include "logic/businessLogic/GetwordTranslateImpl.h"

#include <exception>

GetWordThread::GetWordThread(GetwordTranslateImpl *controller) : m_controller(controller)
{
    setObjectName(QStringLiteral("GetWordThread"));
}

void GetWordThread::run()
{
    const int px = x.load();
    const int py = y.load();
    QString text;
    try {
        QLOG_DEBUG() << "GetWordThread::run()";
        GetWordLib &lib = GetWordLib::instance();
        if (lib.GetHighlightText2 && lib.FreeString) {
            ushort *buffer = nullptr;
            QLOG_DEBUG() << "GetWordThread GetHighlightText2 1";
            const int found = lib.GetHighlightText2(px, py, &buffer);
            QLOG_DEBUG() << "GetWordThread GetHighlightText2 2";
            if (buffer) {
                if (found)
                    text = QString::fromUtf16(buffer);
                lib.FreeString(&buffer);
            }
        }
    } catch (const std::exception &e) {
        QLOG_FATAL() << "Exception Happen - "
                     << "GetWord Exception" << e.what();
        text.clear();
    } catch (...) {
        QLOG_FATAL() << "Exception Happen - "
                     << "GetWord Exception";
        text.clear();
    }
    if (!text.isEmpty())
        QLOG_DEBUG() << "GetWordThread invokeMethod onResult";
    // The clipboard comparison and the result belong to the GUI thread.
    GetwordTranslateImpl *controller = m_controller;
    const ClipboardBackupData backup = m_backup;
    QMetaObject::invokeMethod(
        controller, [controller, backup, px, py, text]() { controller->readFinished(backup, px, py, text); },
        Qt::QueuedConnection);
}
