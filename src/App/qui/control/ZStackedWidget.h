#pragma once

#include "qui/control/IZContainer.h"

#include <QStackedWidget>

// A stack of pages that are data containers. Records, refreshes and propagation go to the page
// on show; switching pages empties the new page's bound editors.
class ZStackedWidget : public QStackedWidget, public IZContainer
{
    Q_OBJECT
public:
    explicit ZStackedWidget(QWidget *parent = nullptr);

    // A widget that is also an IZContainer; it becomes the current page.
    template <class Page> void addPage(Page *page) { addPage(page, page); }
    void addPage(QWidget *page, IZContainer *container);
    void setCurrentPage(int index);
    IZContainer *currentPage() const { return m_currentPage; }

    void addData(DataCore *record, bool replace) override;
    void refresh() override;
    void bindData(DataList records, bool replace) override;
    // Always replaces the page's children's lists.
    void propagateData(bool replace) override;

private:
    IZContainer *m_currentPage = nullptr;
};
