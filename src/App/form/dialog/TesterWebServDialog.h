#pragma once

#include <QDialog>

// The web-server tester. A window of the debug menu; for now it opens with its title only.
class TesterWebServDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TesterWebServDialog(QWidget *parent = nullptr);
};
