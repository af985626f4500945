#pragma once

#include <QDialog>
#include <QPoint>

class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSpacerItem;
class QTimer;
class QVBoxLayout;

// The program's modal message box: a frameless dialog with its own title bar (title, countdown,
// close button) above the message and the OK and Cancel buttons. Running it gives 16384
// (QMessageBox::Yes) for OK, 65536 (QMessageBox::No) for Cancel or the close button, 0 when it
// closed itself after its countdown or was dismissed with Escape. The box can be dragged by any
// part that does not take mouse presses itself.
class QUIMessageBox : public QDialog
{
    Q_OBJECT
public:
    explicit QUIMessageBox(QWidget *parent = nullptr);
    ~QUIMessageBox() override;

    // A box shared by the process, made on first use (GUI thread).
    static QUIMessageBox *instance();

    // The message's format: plain text unless a caller of the program's own asks for markup.
    void setTextFormat(Qt::TextFormat format);

    int closeSec() const { return m_closeSec; }
    int currentSec() const { return m_currentSec; }

public slots:
    // type 0 information, 1 question, 2 error; closeSec 0 keeps the box until it is answered.
    void setMessage(const QString &msg, int type, int closeSec = 0);
    // Kept for callers; has no effect.
    void setIconMain(const QChar &str, quint32 size = 9);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void initControl();
    void initForm();
    void checkSec();
    void on_btnOk_clicked();
    void on_btnMenu_Close_clicked();

private:
    int m_closeSec = 0;
    int m_currentSec = 0;
    bool m_mousePressed = false;
    QPoint m_mousePoint;
    QTimer *m_timer = nullptr;

    QVBoxLayout *verticalLayout1 = nullptr;
    QWidget *widgetTitle = nullptr;
    QHBoxLayout *horizontalLayout3 = nullptr;
    QLabel *labIco = nullptr;
    QLabel *labTitle = nullptr;
    QLabel *labTime = nullptr;
    QWidget *widgetMenu = nullptr;
    QHBoxLayout *horizontalLayout4 = nullptr;
    QPushButton *btnMenu_Close = nullptr;
    QWidget *widgetMain = nullptr;
    QVBoxLayout *verticalLayout2 = nullptr;
    QFrame *frame = nullptr;
    QVBoxLayout *verticalLayout4 = nullptr;
    QHBoxLayout *horizontalLayout1 = nullptr;
    QSpacerItem *horizontalSpacer1 = nullptr;
    QLabel *labInfo = nullptr;
    QHBoxLayout *horizontalLayout2 = nullptr;
    QSpacerItem *horizontalSpacer2 = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;
};
