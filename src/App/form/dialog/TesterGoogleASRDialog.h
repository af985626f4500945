#pragma once

#include <QDialog>

// The Google speech connectivity tester. A window of the debug menu; for now it opens with its title only.
class TesterGoogleASRDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TesterGoogleASRDialog(QWidget *parent = nullptr);
};
