#pragma once

#include <QDialog>

class QPushButton;
class QTextEdit;

// One log entry shown whole: copy it, or open the program source file it names.
class LogDetailDialog : public QDialog
{
    Q_OBJECT
public:
    explicit LogDetailDialog(const QString &message, QWidget *parent = nullptr);

    // The absolute path of the source file the message names, or an empty text.
    QString findSourceFile() const;
    QString sourceFilePath() const { return findSourceFile(); }
    void updateSourceButton();
    static bool openLocalFile(const QString &path);

    QString message() const { return m_message; }
    QString storedSourceFilePath() const { return m_sourceFilePath; }

private slots:
    void copyToClipboard();
    void openSourceFile();

private:
    void setupUi();
    void setupConnections();

    QString m_message;
    QString m_sourceFilePath;
    QTextEdit *m_textEdit = nullptr;
    QPushButton *m_copyButton = nullptr;
    QPushButton *m_closeButton = nullptr;
    QPushButton *m_openSourceButton = nullptr;
};
