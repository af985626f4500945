#include "qui/control/AvatarWidget.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "RunEnv.h"
#include "config/Configurations.h"
#include "form/WebWindowMaker.h"
#include "qui/control/ClickableLabel.h"
#include "util/AppHelper.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString userCenterPath = QStringLiteral("./%1/index.html").arg(QStringLiteral("dist"));

} // namespace

AvatarWidget::AvatarWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("AvatarWidget"));
    resize(144, 60);
    setWindowTitle(QStringLiteral("Form"));
    m_horizontalLayout = new QHBoxLayout(this);
    m_horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    m_horizontalLayout->setSpacing(0);
    m_horizontalLayout->setContentsMargins(0, 0, 0, 0);
    m_avatar = new ClickableLabel(this);
    m_avatar->setObjectName(QStringLiteral("lbAvatar"));
    m_avatar->setMinimumSize(QSize(36, 36));
    m_avatar->setMaximumSize(QSize(36, 36));
    m_horizontalLayout->addWidget(m_avatar);
    m_verticalLayout = new QVBoxLayout();
    m_verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_verticalLayout->setSpacing(0);
    m_text1 = new ClickableLabel(this);
    m_text1->setObjectName(QStringLiteral("lbText1"));
    m_verticalLayout->addWidget(m_text1);
    m_text2 = new QLabel(this);
    m_text2->setObjectName(QStringLiteral("lbText2"));
    m_text2->setMinimumSize(QSize(0, 16));
    m_verticalLayout->addWidget(m_text2);
    m_horizontalLayout->addLayout(m_verticalLayout);
    m_horizontalLayout->setStretch(1, 1);
}

void AvatarWidget::setAvatar(const QPixmap &picture)
{
    const QSize labelSize = m_avatar->size();
    QLOG_DEBUG() << picture.size() << ", " << labelSize;
    const QPixmap scaled = picture.scaled(labelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPixmap round(labelSize);
    round.fill(Qt::transparent);
    {
        QPainter painter(&round);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QBrush(scaled));
        painter.drawEllipse(QRect(QPoint(0, 0), scaled.size()));
    }
    m_avatar->setPixmap(round);
    connect(m_avatar, &ClickableLabel::clicked, this, &AvatarWidget::openUserCenter, Qt::UniqueConnection);
    connect(m_text1, &ClickableLabel::clicked, this, &AvatarWidget::userLogin, Qt::UniqueConnection);
}

void AvatarWidget::setTexts(const QString &text1, const QString &text2)
{
    m_text1->setText(text1);
    m_text2->setText(text2);
}

QString AvatarWidget::resolvePageUrl(const QString &path)
{
    if (path.contains(QLatin1String("http")))
        return path;
    if (!path.startsWith(QLatin1String("./")))
        return QString();
    // The data folder is absolute ("/..."), so "file://" before it gives the usual "file:///".
    const QString url = QStringLiteral("file://%1/%2")
                            .arg(AppHelper::GetAppDataPath() + QStringLiteral("/assets/html"), path);
    QLOG_TRACE() << "读取 - urlPath  -  " << url;
    return url;
}

QString AvatarWidget::loginPageUrl()
{
    const QString address = Configurations::get()->value(QStringLiteral("/Setting/UserLoginPage")).toString();
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        QLOG_WARN()
            << "AvatarWidget: the login page (/Setting/UserLoginPage) is no https address, not opened";
        return QString();
    }
    return address;
}

void AvatarWidget::openUserCenter()
{
    if (!m_webWindow) {
        m_webWindow = WebWindowMaker::make(resolvePageUrl(userCenterPath), QString(), RunEnv::currentDevice);
        if (!m_webWindow) {
            QLOG_WARN() << "AvatarWidget: no web window for the user centre";
            return;
        }
    }
    const QString url = resolvePageUrl(userCenterPath);
    WebWindowMaker::navigateToUrl(m_webWindow, url);
    QLOG_DEBUG() << "读取 - urlPath  -  " << url;
    WebWindowMaker::setTitle(
        m_webWindow, LangHelper::getUIString(QStringLiteral("i18n_user_center"), QStringLiteral("用户中心")));
    showWindowCentered(m_webWindow);
}

void AvatarWidget::userLogin()
{
    const QString url = loginPageUrl();
    if (url.isEmpty())
        return;
    if (!m_webWindow) {
        m_webWindow = WebWindowMaker::make(url, QString(), RunEnv::currentDevice);
        if (!m_webWindow) {
            QLOG_WARN() << "AvatarWidget: no web window for the login page";
            return;
        }
    }
    WebWindowMaker::navigateToUrl(m_webWindow, url);
    showWindowCentered(m_webWindow);
}

void AvatarWidget::showWindowCentered(QWidget *window)
{
    if (!window)
        return;
    if (QScreen *screen = AppHelper::getCurrentScreen()) {
        const QRect available = screen->availableGeometry();
        window->resize(static_cast<int>(available.width() * 0.5),
                       static_cast<int>(available.height() * 0.55));
        window->move(available.center() - window->rect().center());
    }
    window->show();
    window->raise();
}
