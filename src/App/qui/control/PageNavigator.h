#pragma once

#include <QList>
#include <QWidget>

class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

// A pager row: total count, previous/next, first/last page, a window of numbered pages with
// ellipsis jumps, and a field to go to a typed page.
class PageNavigator : public QWidget
{
    Q_OBJECT
public:
    explicit PageNavigator(QWidget *parent = nullptr);

    // Lays the row out for totalCount items, pageSize a page and at most maxButtons page buttons
    // (first and last included); replaces the numbered buttons of an earlier set-up.
    void setupPages(int totalCount, int pageSize, int maxButtons);
    void setCurrentPage(int page);

    int currentPage() const { return m_currentPage; }
    int totalPages() const { return m_totalPages; }
    QButtonGroup *group() const { return buttonGroup; }
    QPushButton *previousButton() const { return prevButton; }
    QPushButton *followingButton() const { return nextButton; }
    QPushButton *lastPageButton() const { return lastButton; }
    QPushButton *leftEllipsisButton() const { return leftEllipsis; }
    QPushButton *rightEllipsisButton() const { return rightEllipsis; }
    QLineEdit *pageField() const { return pageEdit; }
    QLabel *totalCountLabel() const { return totalLabel; }

signals:
    void currentPageChanged(int page);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPushButton *newPageButton();
    QList<int> computePageNumbers();
    void clearLayout();

    QButtonGroup *buttonGroup = nullptr;
    QLabel *totalLabel = nullptr;
    QPushButton *prevButton = nullptr;
    QPushButton *nextButton = nullptr;
    QPushButton *firstButton = nullptr;
    QPushButton *lastButton = nullptr;
    QPushButton *leftEllipsis = nullptr;
    QPushButton *rightEllipsis = nullptr;
    QList<int> pageNumbers;
    QLabel *goLabel = nullptr;
    QLabel *pageLabel = nullptr;
    QLineEdit *pageEdit = nullptr;
    QHBoxLayout *m_layout = nullptr;
    int m_currentPage = 0;
    int buttonCount = 0;
    int m_totalPages = 0;
    bool leftEllipsisShown = false;
    bool rightEllipsisShown = false;
};
