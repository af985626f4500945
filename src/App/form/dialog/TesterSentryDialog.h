#pragma once

#include <QDialog>

// The error-report tester. A window of the debug menu; for now it opens with its title only.
class TesterSentryDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TesterSentryDialog(QWidget *parent = nullptr);
};
