#include "qui/QUIMessageBox.h"

#include "LangHelper.h"
#include "qui/QUIHelper.h"
#include "util/IconHelper.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QMutex>
#include <QPushButton>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

QUIMessageBox::QUIMessageBox(QWidget *parent) : QDialog(parent)
{
    initWidgetKitResources();
    initControl();
    initForm();
}

QUIMessageBox::~QUIMessageBox()
{
    delete widgetMain;
}

QUIMessageBox *QUIMessageBox::instance()
{
    static QMutex mutex;
    static QUIMessageBox *self = nullptr;
    QMutexLocker lock(&mutex);
    if (!self) {
        self = new QUIMessageBox(QUIHelper::mainWidget());
        self->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    }
    return self;
}

void QUIMessageBox::initControl()
{
    setObjectName(QStringLiteral("QUIMessageBox"));
    resize(350, 150);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    verticalLayout1 = new QVBoxLayout(this);
    verticalLayout1->setObjectName(QStringLiteral("verticalLayout1"));
    verticalLayout1->setSpacing(0);
    verticalLayout1->setContentsMargins(1, 1, 1, 1);

    widgetTitle = new QWidget(this);
    widgetTitle->setObjectName(QStringLiteral("widgetTitle"));
    widgetTitle->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    widgetTitle->setMinimumHeight(30);
    horizontalLayout3 = new QHBoxLayout(widgetTitle);
    horizontalLayout3->setObjectName(QStringLiteral("horizontalLayout3"));
    horizontalLayout3->setSpacing(0);
    horizontalLayout3->setContentsMargins(0, 0, 0, 0);

    labIco = new QLabel(widgetTitle);
    labIco->setObjectName(QStringLiteral("labIco"));
    labIco->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    labIco->setMinimumWidth(30);
    labIco->setAlignment(Qt::AlignCenter);
    horizontalLayout3->addWidget(labIco);

    labTitle = new QLabel(widgetTitle);
    labTitle->setObjectName(QStringLiteral("labTitle"));
    labTitle->setTextFormat(Qt::PlainText);
    labTitle->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignVCenter);
    horizontalLayout3->addWidget(labTitle);

    labTime = new QLabel(widgetTitle);
    labTime->setObjectName(QStringLiteral("labTime"));
    labTime->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    labTime->setAlignment(Qt::AlignCenter);
    horizontalLayout3->addWidget(labTime);

    widgetMenu = new QWidget(widgetTitle);
    widgetMenu->setObjectName(QStringLiteral("widgetMenu"));
    widgetMenu->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    horizontalLayout4 = new QHBoxLayout(widgetMenu);
    horizontalLayout4->setObjectName(QStringLiteral("horizontalLayout4"));
    horizontalLayout4->setSpacing(0);
    horizontalLayout4->setContentsMargins(0, 0, 0, 0);

    btnMenu_Close = new QPushButton(widgetMenu);
    btnMenu_Close->setObjectName(QStringLiteral("btnMenu_Close"));
    btnMenu_Close->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    btnMenu_Close->setMinimumSize(30, 0);
    btnMenu_Close->setMaximumSize(30, 16777215);
    btnMenu_Close->setCursor(QCursor(Qt::ArrowCursor));
    btnMenu_Close->setFocusPolicy(Qt::NoFocus);
    btnMenu_Close->setFlat(true);
    horizontalLayout4->addWidget(btnMenu_Close);
    horizontalLayout3->addWidget(widgetMenu);
    verticalLayout1->addWidget(widgetTitle);

    widgetMain = new QWidget(this);
    widgetMain->setObjectName(QStringLiteral("widgetMain"));
    verticalLayout2 = new QVBoxLayout(widgetMain);
    verticalLayout2->setObjectName(QStringLiteral("verticalLayout2"));
    verticalLayout2->setSpacing(5);
    verticalLayout2->setContentsMargins(5, 5, 5, 5);

    frame = new QFrame(widgetMain);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setFrameShape(QFrame::Box);
    frame->setFrameShadow(QFrame::Sunken);
    verticalLayout4 = new QVBoxLayout(frame);
    verticalLayout4->setObjectName(QStringLiteral("verticalLayout4"));
    const QMargins margins = verticalLayout4->contentsMargins();
    verticalLayout4->setContentsMargins(margins.left(), 9, margins.right(), margins.bottom());

    horizontalLayout1 = new QHBoxLayout();
    horizontalLayout1->setObjectName(QStringLiteral("horizontalLayout1"));
    horizontalSpacer1 = new QSpacerItem(5, 0, QSizePolicy::Minimum, QSizePolicy::Minimum);
    horizontalLayout1->addItem(horizontalSpacer1);
    labInfo = new QLabel(frame);
    labInfo->setObjectName(QStringLiteral("labInfo"));
    labInfo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    labInfo->setMinimumHeight(33);
    labInfo->setWordWrap(true);
    // Messages carry texts of servers and pages: plain unless the program's own caller asks.
    labInfo->setTextFormat(Qt::PlainText);
    horizontalLayout1->addWidget(labInfo);
    verticalLayout4->addLayout(horizontalLayout1);

    horizontalLayout2 = new QHBoxLayout();
    horizontalLayout2->setObjectName(QStringLiteral("horizontalLayout2"));
    horizontalSpacer2 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout2->addItem(horizontalSpacer2);
    btnOk = new QPushButton(frame);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setMinimumWidth(80);
    btnOk->setFocusPolicy(Qt::StrongFocus);
    btnOk->setIcon(QIcon(QStringLiteral(":/resource/image/messageBox/btn_ok.png")));
    horizontalLayout2->addWidget(btnOk);
    btnCancel = new QPushButton(frame);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setMinimumWidth(80);
    btnCancel->setFocusPolicy(Qt::StrongFocus);
    btnCancel->setIcon(QIcon(QStringLiteral(":/resource/image/messageBox/btn_close.png")));
    horizontalLayout2->addWidget(btnCancel);
    verticalLayout4->addLayout(horizontalLayout2);

    verticalLayout2->addWidget(frame);
    verticalLayout1->addWidget(widgetMain);

    widgetTitle->raise();
    widgetMain->raise();
    frame->raise();

    btnOk->setText(LangHelper::getUIString(QStringLiteral("confirm"), QStringLiteral("确认")));
    btnCancel->setText(LangHelper::getUIString(QStringLiteral("cancel"), QStringLiteral("取消")));

    connect(btnOk, &QPushButton::clicked, this, &QUIMessageBox::on_btnOk_clicked);
    connect(btnMenu_Close, &QPushButton::clicked, this, &QUIMessageBox::on_btnMenu_Close_clicked);
    connect(btnCancel, &QPushButton::clicked, this, &QUIMessageBox::on_btnMenu_Close_clicked);
}

void QUIMessageBox::initForm()
{
    IconHelper::setIcon(btnMenu_Close, QChar(0xEB83), 18);
    setProperty("form", true);
    widgetTitle->setProperty("form", QStringLiteral("title"));
    // The frameless title-bar hints; the dialog type keeps a box with a parent a window of its own.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowStaysOnTopHint);
    setWindowTitle(labTitle->text());

    const QList<QPushButton *> buttons = frame->findChildren<QPushButton *>();
    for (QPushButton *button : buttons) {
        button->setMinimumWidth(80);
        button->setIconSize(QSize(18, 18));
    }

    m_closeSec = 0;
    m_currentSec = 0;
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("timerCloseSec"));
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &QUIMessageBox::checkSec);
    m_timer->start();

    installEventFilter(this);
}

void QUIMessageBox::setTextFormat(Qt::TextFormat format)
{
    labInfo->setTextFormat(format);
}

void QUIMessageBox::setMessage(const QString &msg, int type, int closeSec)
{
    m_closeSec = closeSec;
    m_currentSec = 0;
    labTime->clear();
    if (m_closeSec != 0)
        checkSec();

    switch (type) {
    case 0:
        btnCancel->setVisible(false);
        labTitle->setText(QStringLiteral("%1: ").arg(
            LangHelper::getUIString(QStringLiteral("message"), QStringLiteral("消息"))));
        break;
    case 1:
        labTitle->setText(QStringLiteral("%1: ").arg(
            LangHelper::getUIString(QStringLiteral("confirm"), QStringLiteral("确认"))));
        break;
    case 2:
        btnCancel->setVisible(false);
        labTitle->setText(QStringLiteral("%1: ").arg(
            LangHelper::getUIString(QStringLiteral("error"), QStringLiteral("错误"))));
        break;
    default:
        break;
    }

    labInfo->setText(msg);
    setWindowTitle(labTitle->text());
}

void QUIMessageBox::setIconMain(const QChar &str, quint32 size)
{
    Q_UNUSED(str)
    Q_UNUSED(size)
}

void QUIMessageBox::checkSec()
{
    if (m_closeSec == 0)
        return;
    if (m_currentSec < m_closeSec)
        ++m_currentSec;
    else
        close();
    labTime->setText(tr("   对话框%1秒内会关闭").arg(m_closeSec - m_currentSec + 1));
}

void QUIMessageBox::on_btnOk_clicked()
{
    done(16384);
    close();
}

void QUIMessageBox::on_btnMenu_Close_clicked()
{
    done(65536);
    close();
}

void QUIMessageBox::closeEvent(QCloseEvent *event)
{
    m_closeSec = 0;
    m_currentSec = 0;
    QDialog::closeEvent(event);
}

bool QUIMessageBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::LeftButton) {
                m_mousePressed = true;
                m_mousePoint = mouse->globalPos() - pos();
                return true;
            }
            break;
        }
        case QEvent::MouseButtonRelease:
            m_mousePressed = false;
            return true;
        case QEvent::MouseMove: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (m_mousePressed && mouse->buttons() != Qt::NoButton) {
                move(mouse->globalPos() - m_mousePoint);
                return false;
            }
            break;
        }
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}
