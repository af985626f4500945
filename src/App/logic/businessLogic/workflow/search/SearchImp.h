#pragma once

#include "device/ContextContainer.h"
#include "logic/businessLogic/workflow/IRecordStatus.h"
#include "logic/businessLogic/workflow/IWorkHandle.h"

#include <QMutex>
#include <QString>

#include <atomic>

// The output stage of voice search. This form keeps the text of the current run; the search
// itself and its bubble are added on top of it.
class SearchImp : public IWorkHandle, public IRecordStatus, public IContextBinder
{
public:
    SearchImp() = default;

    bool startHandle() override;
    bool stopHandle() override;
    // Asr records update the run's text; anything else is dropped. Always empty.
    QSharedPointer<WorkData> messageHandle(QSharedPointer<WorkData> data) override;
    void recordingVolume(int level) override { lastLevel.store(level); }
    void onContextChanged() override {}

    QString text() const;
    std::atomic_int lastLevel{0};

private:
    mutable QMutex m_textMutex;
    QString m_text;
};
