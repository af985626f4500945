#pragma once

#include <QDialog>

// The developer tester window. A window of the debug menu; for now it opens with its title only.
class TesterDialog : public QDialog
{
    Q_OBJECT
public:
    // level 0: every tool; 2: the restricted set.
    explicit TesterDialog(QWidget *parent = nullptr, int level = 0);
    int level() const { return m_level; }

private:
    int m_level = 0;
};
