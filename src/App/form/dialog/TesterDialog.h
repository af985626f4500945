#pragma once

#include <QDialog>

// The developer tester window. A window of the debug menu; for now it holds the paste test only.
class TesterDialog : public QDialog
{
    Q_OBJECT
public:
    // level 0: every tool; 2: the restricted set.
    explicit TesterDialog(QWidget *parent = nullptr, int level = 0);
    int level() const { return m_level; }

public slots:
    // Opens another paste tester, owned by this window and deleted when closed.
    void on_btnPasteTest_clicked();

private:
    int m_level = 0;
};
