#pragma once

#include "form/floating/TranslationWindow.h"

#include <QMap>
#include <QSet>
#include <QVector>

class QTimer;

// The floating window of translation typing: each recognised fragment is appended to the source
// and translated on its own, the translations are appended in the order of their fragments; the
// user may correct and translate again, and send hands the shown translation to the typing
// output. A run lasts from the show to the hide: send types the run's translation once, after
// the results of its fragments still being translated; results for a closed run are dropped.
class TypingTransDialog : public TranslationWindow
{
    Q_OBJECT
public:
    // The two field names name the device settings that hold the language pair.
    TypingTransDialog(DeviceContext *context, const QString &paramFromField, const QString &paramToField,
                      QWidget *parent = nullptr);

    // The translations of all fragments of the runs shown or sent, in fragment order.
    QString currentText() const;
    // Bounds a sent run's wait for its outstanding fragments: the request time-out and a second.
    const QTimer *sendWaitTimer() const { return m_sendWait; }
    // The number of the shown run.
    int currentRun() const { return m_runId; }

signals:
    // The translation to type, after the send button.
    void textSent(QString text);

private slots:
    // One recognised fragment of the shown run.
    void setText(QString content);
    // One recognised fragment of that run: shown with the shown run; one of a sent run still
    // waiting for results joins its text; one of a run already typed is typed on its own once
    // translated; one of a closed run is dropped.
    void setRunText(int runId, QString content);
    void on_btnClose_clicked();
    void translationLang_changed(int index) override;
    void on_btnSend_clicked();
    void on_btnTranslate_clicked();

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void applyUiTexts() override;
    void fillLanguageCombos() override;
    void updateTranLangTitle() override;
    bool catchesRefreshFaults() const override { return false; }
    void translate(const QString &from, const QString &to);

    struct Fragment
    {
        QString result;
        bool answered = false;
    };
    struct Run
    {
        QVector<Fragment> fragments;
        int placed = 0;    // leading fragments whose results are in place
        bool sent = false; // the send button ended it: typed once all its results are placed
        QString text;      // a sent run's translation
    };
    void fragmentAnswered(int runId, int index, const QString &result, bool ok, const QString &from,
                          const QString &to);
    void placeResults(int runId, Run &run);
    void sendCompleteRuns();
    void stopWaiting();

    bool sendOnHide = false;
    // The shown run and the sent runs still waiting for results, by run number.
    QMap<int, Run> m_runs;
    int m_runId = 0;
    QSet<int> m_sentRuns; // the runs ended by send
    QTimer *m_sendWait = nullptr;
};
