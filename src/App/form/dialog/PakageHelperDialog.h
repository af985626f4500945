#pragma once

#include <QDialog>

// The package helper. A window of the debug menu; for now it opens with its title only.
class PakageHelperDialog : public QDialog
{
    Q_OBJECT
public:
    explicit PakageHelperDialog(QWidget *parent = nullptr);
};
