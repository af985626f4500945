#pragma once

#include "ContractExport.h"
#include "SearchResult.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

// File search, implemented by the Findly plug-in. The operations keep this order.
class CONTRACT_EXPORT EverythingInterface : public QObject
{
    Q_OBJECT
public:
    EverythingInterface();
    ~EverythingInterface() override;

    // Whether the search engine could be loaded.
    virtual bool loadEngine() = 0;
    // Searches synchronously; the page is set by setMaxResults and setOffset.
    virtual QList<SearchResult> searchNow(const QString &query) = 0;
    // Searches in the background; answered by searchStarted, searchProgress and searchFinished(Ex).
    virtual void searchAsync(const QString &query) = 0;
    // Ends a background search; answered by searchCancelled.
    virtual void cancelSearch() = 0;
    virtual void setServiceText(const QString &text) = 0;
    virtual void setMatchCase(bool on) = 0;
    virtual void setMatchWholeWord(bool on) = 0;
    virtual void setMatchPath(bool on) = 0;
    virtual void setRegex(bool on) = 0;
    virtual void setSortType(int sortType) = 0;
    virtual void setSearchPath(const QString &folder) = 0;
    // Records of the last search's page, and hits of the last search in all.
    virtual int resultCount() = 0;
    virtual int totalResults() = 0;
    virtual bool isSearching() = 0;
    virtual QString engineVersion() = 0;
    virtual void setSearchOption(bool option) = 0;
    virtual void setMaxResults(int count) = 0;
    virtual void setOffset(int offset) = 0;
    virtual QString lastError() = 0;
    // Whether the search service answers.
    virtual bool isServiceAvailable() = 0;
    virtual QString serviceText() = 0;
    // Ends a query; the program passes 0.
    virtual bool finishQuery(int flags) = 0;

signals:
    void searchStarted();
    void searchFinished(const QStringList &results);
    void searchFinishedEx(const QList<SearchResult> &results);
    void searchCancelled();
    void searchProgress(int progress, int total);
    void error(const QString &message);
    void statusChanged(const QString &status);
};

#define EverythingInterface_iid "com.kelvarin.EverythingInterface"
Q_DECLARE_INTERFACE(EverythingInterface, EverythingInterface_iid)
