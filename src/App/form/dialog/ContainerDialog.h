#pragma once

#include <QDialog>

class QGridLayout;

// An empty host window that takes one widget and fits itself to it.
class ContainerDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ContainerDialog(QWidget *parent = nullptr);

    // Makes the widget the dialog's child and fixes the dialog's size to the widget's size.
    void setWidget(QWidget *widget);
    QGridLayout *contentLayout() const { return gridLayout; }
    // Title of two blanks, a drawer window, no context-help button.
    void initWindow();

private:
    QGridLayout *gridLayout = nullptr;
};
