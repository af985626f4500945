#include "form/panel/WebWinTopRightPanel.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "config/Configurations.h"
#include "form/IMainWindow.h"
#include "qui/control/AvatarWidget.h"
#include "qui/control/ImageSwitch.h"
#include "util/AppHelper.h"
#include "util/IconHelper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace WebWinTopRightPanelImpl {

QPushButton *roundButton(const char *name, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setMinimumSize(32, 32);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QToolButton *toolButton(const char *name, const QString &text, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(text);
    button->setMinimumSize(58, 23);
    button->setPopupMode(QToolButton::InstantPopup);
    return button;
}

} // namespace WebWinTopRightPanelImpl

WebWinTopRightPanel::WebWinTopRightPanel(QWidget *parent) : QWidget(parent)
{
    using namespace WebWinTopRightPanelImpl;
    setObjectName(QStringLiteral("WebWinTopRightPanel"));
    resize(392, 58);
    auto *layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    m_ad = new QLabel(this);
    m_ad->setObjectName(QStringLiteral("lbAd"));
    layout->addWidget(m_ad);
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 15, 0, 0);
    column->addStretch(1);
    auto *buttons = new QHBoxLayout;
    m_avatar = new AvatarWidget(this);
    m_avatar->setObjectName(QStringLiteral("avatarWidget"));
    buttons->addWidget(m_avatar);
    m_reboot = toolButton("tbnReboot", QStringLiteral("Reboot"), this);
    buttons->addWidget(m_reboot);
    m_debug = toolButton("tbnDebug", QStringLiteral("Debug"), this);
    buttons->addWidget(m_debug);
    m_support = roundButton("btnSupport", this);
    buttons->addWidget(m_support);
    m_refresh = roundButton("btnRefresh", this);
    buttons->addWidget(m_refresh);
    m_menu = new QToolButton(this);
    m_menu->setObjectName(QStringLiteral("tbnMenu"));
    m_menu->setMinimumSize(32, 32);
    m_menu->setFocusPolicy(Qt::NoFocus);
    m_menu->setPopupMode(QToolButton::InstantPopup);
    buttons->addWidget(m_menu);
    m_min = roundButton("btnMin", this);
    buttons->addWidget(m_min);
    m_max = roundButton("btnMax", this);
    buttons->addWidget(m_max);
    m_exit = roundButton("btnExit", this);
    buttons->addWidget(m_exit);
    column->addLayout(buttons);
    auto *bottom = new QHBoxLayout;
    bottom->setObjectName(QStringLiteral("hlBottom"));
    m_mall = new QLabel(this);
    m_mall->setObjectName(QStringLiteral("lbMall"));
    bottom->addWidget(m_mall);
    m_enable = new ImageSwitch(this);
    m_enable->setObjectName(QStringLiteral("cbEnable"));
    m_enable->setMinimumSize(40, 20);
    bottom->addWidget(m_enable);
    column->addLayout(bottom);
    layout->addLayout(column);
    QMetaObject::connectSlotsByName(this);

    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);

    setButtonIcons(1.0, 100.0);

    m_avatar->setAvatar(QPixmap(QStringLiteral(":/resource/image/l_wechat.png")));
    m_avatar->setTexts(QStringLiteral("用户名"), QStringLiteral("VIP"));

    const AppConfig &config = Configurations::get()->appConfig;
    if (config.enableDebugUI.isEmpty()) {
        m_debug->hide();
        m_reboot->hide();
    }
    m_debug->setText(debugToolText(config.appServer));

    m_avatar->hide();
    m_enable->hide();
    // Nothing fills it; shown, the bar squeezes the column and it lies over the buttons' lower part.
    m_mall->hide();
    m_support->hide();
    setMouseTracking(true);
    retranslate();
}

QString WebWinTopRightPanel::debugToolText(const QString &appServer)
{
    const QString environment =
        appServer.contains(QLatin1String("dev")) ? QStringLiteral("Dev") : QStringLiteral("Prod");
    return QStringLiteral("Dev Tool(%1)").arg(environment);
}

void WebWinTopRightPanel::setButtonIcons(double uiScale, double scalePercent)
{
    IconHelper::setGlobalOption(0);
    const double k = scalePercent / 100.0;
    const int iconSize = int(uiScale * 18 * k);
    IconHelper::setIcon(m_menu, QChar(glyphMenu), iconSize);
    IconHelper::setIcon(m_min, QChar(glyphMin), iconSize);
    IconHelper::setIcon(m_exit, QChar(glyphClose), iconSize);
    IconHelper::setIcon(m_max, QChar(glyphMax), iconSize);
    IconHelper::setIcon(m_refresh, QChar(glyphRefresh), iconSize);
    IconHelper::setIcon(m_support, QChar(glyphSupport), iconSize);
    const int side = qRound(32 * uiScale);
    const QSize size = QSize(side, side) * k;
    for (QWidget *button : {static_cast<QWidget *>(m_menu), static_cast<QWidget *>(m_exit),
                            static_cast<QWidget *>(m_max), static_cast<QWidget *>(m_min),
                            static_cast<QWidget *>(m_refresh), static_cast<QWidget *>(m_support)})
        button->setFixedSize(size);
    QLOG_DEBUG() << "changeSceen - setButtonIcons - " << uiScale << "," << scalePercent << ", size " << size;
}

void WebWinTopRightPanel::retranslate()
{
    m_refresh->setToolTip(
        LangHelper::getUIString(QStringLiteral("i18n_refreshBtn_tips"), QStringLiteral("刷新")));
    m_menu->setToolTip(LangHelper::getUIString(QStringLiteral("i18n_menuBtn_tips"), QStringLiteral("设置")));
    m_min->setToolTip(
        LangHelper::getUIString(QStringLiteral("i18n_minBtn_tips_2"), QStringLiteral("最小化")));
    m_max->setToolTip(
        LangHelper::getUIString(QStringLiteral("i18n_maxBtfren_tips"), QStringLiteral("最大化")));
    m_exit->setToolTip(
        LangHelper::getUIString(QStringLiteral("i18n_exitBtfren_tips"), QStringLiteral("关闭")));
}

void WebWinTopRightPanel::on_tbnReboot_clicked()
{
    auto *owner = qobject_cast<IMainWindow *>(window());
    if (!owner)
        owner = qobject_cast<IMainWindow *>(AppHelper::getInstance()->mainWindowObject());
    if (owner)
        owner->restartApplication();
    else
        QLOG_WARN() << "restart asked without a main window";
}

void WebWinTopRightPanel::mouseMoveEvent(QMouseEvent *event)
{
    if (cursor().shape() != Qt::ArrowCursor)
        setCursor(Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}
