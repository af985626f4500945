#pragma once

#include <QDialog>

// The encryption tester. A window of the debug menu; for now it opens with its title only.
class TesterEncryptDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TesterEncryptDialog(QWidget *parent = nullptr);
};
