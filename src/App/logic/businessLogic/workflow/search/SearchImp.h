#pragma once

#include "device/ContextContainer.h"
#include "logic/businessLogic/workflow/IRecordStatus.h"
#include "logic/businessLogic/workflow/IWorkHandle.h"

#include <QMutex>
#include <QPointer>
#include <QString>

#include <atomic>

// The output stage of voice search. This form keeps the text of the current run; the search
// itself and its bubble are added on top of it.
class TypingTextWidget;

class SearchImp : public IWorkHandle, public IRecordStatus, public IContextBinder
{
public:
    SearchImp() = default;
    ~SearchImp() override;

    bool startHandle() override;
    bool stopHandle() override;
    // Asr records update the run's text; anything else is dropped. Always empty.
    QSharedPointer<WorkData> messageHandle(QSharedPointer<WorkData> data) override;
    // The level goes to the bubble divided by 5 (queued to the bubble's thread).
    void recordingVolume(int level) override;
    void onContextChanged() override {}

    QString text() const;
    std::atomic_int lastLevel{0};

    // The search bubble (owned; set once on the GUI thread): shown at start, stopped at stop.
    void setDialog(TypingTextWidget *bubble);
    TypingTextWidget *dialog() const;

private:
    mutable QMutex m_textMutex;
    QString m_text;
    QPointer<TypingTextWidget> m_bubble;
};
