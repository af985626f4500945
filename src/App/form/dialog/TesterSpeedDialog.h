#pragma once

#include <QDialog>

// The server speed tester. A window of the debug menu; for now it opens with its title only.
class TesterSpeedDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TesterSpeedDialog(QWidget *parent = nullptr);
};
