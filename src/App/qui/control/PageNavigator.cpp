#include "qui/control/PageNavigator.h"

#include "util/IconHelper.h"

#include "QsLog.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVariant>

PageNavigator::PageNavigator(QWidget *parent) : QWidget(parent)
{
    initWidgetKitResources();
    setFixedHeight(30);
    setStyleSheet(
        QStringLiteral("QPushButton{border: 1px solid #DCDCDC; background: #FFFFFF;border-radius: 4px;}"
                       "QPushButton:hover{background: #e7e7e7;}"
                       "QPushButton[currentPage=\"true\"]{background: #1A79FF;color:#FFF}"));
    buttonGroup = new QButtonGroup(this);
    totalLabel = new QLabel(this);
    prevButton = newPageButton();
    prevButton->setIcon(QIcon(QStringLiteral(":/qss/kelvarin/add_left.png")));
    nextButton = newPageButton();
    nextButton->setIcon(QIcon(QStringLiteral(":/qss/kelvarin/add_right.png")));
    firstButton = newPageButton();
    lastButton = newPageButton();
    buttonGroup->addButton(firstButton);
    buttonGroup->addButton(lastButton);
    leftEllipsis = newPageButton();
    leftEllipsis->setText(QStringLiteral("..."));
    rightEllipsis = newPageButton();
    rightEllipsis->setText(QStringLiteral("..."));
    goLabel = new QLabel(QStringLiteral("前往"), this);
    pageLabel = new QLabel(QStringLiteral("页"), this);
    pageEdit = new QLineEdit(this);
    pageEdit->setFixedSize(50, 30);
    pageEdit->setAlignment(Qt::AlignCenter);
    pageEdit->setValidator(new QIntValidator(1, 10000, pageEdit));
    pageEdit->setStyleSheet(QStringLiteral("QLineEdit{border-radius: 4px;border: 1px solid #dcdfe6;}"));
    pageEdit->installEventFilter(this);
    m_layout = new QHBoxLayout(this);
    m_layout->setSpacing(8);
}

QPushButton *PageNavigator::newPageButton()
{
    auto *button = new QPushButton(this);
    button->setFixedSize(30, 30);
    button->setCursor(Qt::PointingHandCursor);
    button->installEventFilter(this);
    return button;
}

void PageNavigator::clearLayout()
{
    while (QLayoutItem *item = m_layout->takeAt(0))
        delete item;
    const QList<QAbstractButton *> buttons = buttonGroup->buttons();
    for (QAbstractButton *button : buttons) {
        if (button == firstButton || button == lastButton)
            continue;
        buttonGroup->removeButton(button);
        delete button;
    }
}

void PageNavigator::setupPages(int totalCount, int pageSize, int maxButtons)
{
    if (pageSize < 1) {
        QLOG_WARN() << "PageNavigator setupPages: page size must be at least 1, got" << pageSize;
        return;
    }
    clearLayout();
    m_totalPages = int((qint64(qMax(totalCount, 0)) + pageSize - 1) / pageSize);
    buttonCount = qMin(maxButtons, m_totalPages);
    totalLabel->setText(QStringLiteral("共%1条").arg(totalCount));
    firstButton->setText(QStringLiteral("1"));
    leftEllipsis->hide();

    m_layout->addWidget(totalLabel);
    m_layout->addWidget(prevButton);
    m_layout->addWidget(firstButton);
    m_layout->addWidget(leftEllipsis);
    for (int number = 2; number <= buttonCount - 1; ++number) {
        QPushButton *button = newPageButton();
        button->setText(QString::number(number));
        buttonGroup->addButton(button);
        m_layout->addWidget(button);
    }
    m_layout->addWidget(rightEllipsis);
    lastButton->setText(QString::number(m_totalPages));
    lastButton->setVisible(m_totalPages >= 2);
    m_layout->addWidget(lastButton);
    m_layout->addWidget(nextButton);
    m_layout->addWidget(goLabel);
    m_layout->addWidget(pageEdit);
    m_layout->addWidget(pageLabel);
    m_layout->addStretch();
    setCurrentPage(1);
}

QList<int> PageNavigator::computePageNumbers()
{
    const int b = buttonCount;
    const int p = m_currentPage;
    const int t = m_totalPages;
    const int h = (b - 1) / 2;
    leftEllipsisShown = false;
    rightEllipsisShown = false;
    if (t > b) {
        leftEllipsisShown = p > b - h;
        rightEllipsisShown = p < t - h;
    }
    int from = 2;
    int to = t - 1;
    if (rightEllipsisShown && !leftEllipsisShown) {
        to = b - 1;
    } else if (leftEllipsisShown && rightEllipsisShown) {
        const int r = b / 2 - 1;
        from = p - r;
        to = p + r;
    } else if (leftEllipsisShown) {
        from = t - b + 2;
    }
    QList<int> numbers;
    for (int n = from; n <= to; ++n)
        numbers.append(n);
    return numbers;
}

void PageNavigator::setCurrentPage(int page)
{
    page = qMin(qMax(page, 1), m_totalPages);
    m_currentPage = page;
    pageEdit->setText(QString::number(page));

    pageNumbers = computePageNumbers();
    int index = 0;
    const QList<QAbstractButton *> buttons = buttonGroup->buttons();
    for (QAbstractButton *button : buttons) {
        if (button == firstButton || button == lastButton)
            continue;
        if (index < pageNumbers.size())
            button->setText(QString::number(pageNumbers.at(index)));
        ++index;
    }
    leftEllipsis->setVisible(leftEllipsisShown);
    rightEllipsis->setVisible(rightEllipsisShown);

    for (QAbstractButton *button : buttons) {
        bool isNumber = false;
        const int number = button->text().toInt(&isNumber);
        button->setProperty("currentPage", isNumber && number == page ? "true" : "false");
        button->setStyleSheet(QStringLiteral("/**/"));
    }

    for (QPushButton *arrow : {prevButton, nextButton}) {
        arrow->setCursor(Qt::PointingHandCursor);
        arrow->setCheckable(true);
    }
    if (page <= 1) {
        prevButton->setCheckable(false);
        prevButton->setCursor(Qt::ForbiddenCursor);
    }
    if (page >= m_totalPages) {
        nextButton->setCheckable(false);
        nextButton->setCursor(Qt::ForbiddenCursor);
    }
    emit currentPageChanged(page);
}

bool PageNavigator::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        const int jump = buttonCount - 2;
        if (watched == prevButton) {
            if (prevButton->isCheckable())
                setCurrentPage(m_currentPage - 1);
        } else if (watched == nextButton) {
            if (nextButton->isCheckable())
                setCurrentPage(m_currentPage + 1);
        } else if (watched == leftEllipsis) {
            setCurrentPage(m_currentPage - jump);
        } else if (watched == rightEllipsis) {
            setCurrentPage(m_currentPage + jump);
        } else if (auto *button = qobject_cast<QAbstractButton *>(watched)) {
            if (buttonGroup->buttons().contains(button))
                setCurrentPage(button->text().toInt());
        }
    } else if (watched == pageEdit && event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            setCurrentPage(pageEdit->text().toInt());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
