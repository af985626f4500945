#include "form/panel/WebWinTopLeftPanel.h"

#include "RunEnv.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "qui/Toast.h"
#include "qui/ZTabBar.h"
#include "qui/ZTabWidget.h"
#include "qui/control/ClickableLabel.h"
#include "util/AppHelper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QVBoxLayout>

namespace WebWinTopLeftPanelImpl {

// The click counts on the logo, one set for the whole process.
struct LogoClicks
{
    int left = 0;
    int right = 0;
    int middle = 0;
    QElapsedTimer sinceLast;
};

LogoClicks &clicks()
{
    static LogoClicks counts;
    return counts;
}

constexpr qint64 pauseMs = 800;

struct Pattern
{
    int left;
    int right;
    int middle;
};
constexpr Pattern firstPattern{5, 3, 0};
constexpr Pattern secondPattern{3, 0, 3};

bool matches(const LogoClicks &c, const Pattern &p)
{
    return c.left == p.left && c.right == p.right && c.middle == p.middle;
}

} // namespace WebWinTopLeftPanelImpl

WebWinTopLeftPanel::WebWinTopLeftPanel(QWidget *parent)
    : QWidget(parent), lbLogo(new ClickableLabel(this)), label(new QLabel(this))
{
    setObjectName(QStringLiteral("WebWinTopLeftPanel"));
    resize(132, 44);
    setMaximumWidth(200);
    auto *column = new QVBoxLayout(this);
    column->setSpacing(0);
    column->setContentsMargins(20, 0, 20, 0);
    column->addStretch(1);
    auto *row = new QHBoxLayout;
    lbLogo->setObjectName(QStringLiteral("lbLogo"));
    lbLogo->setFixedSize(42, 42);
    lbLogo->setScaledContents(true);
    row->addWidget(lbLogo);
    label->setObjectName(QStringLiteral("label"));
    row->addWidget(label);
    column->addLayout(row);
    column->addStretch(1);

    setMouseTracking(true);
    lbLogo->setPixmap(QPixmap(QStringLiteral(":/logo/logo.png")));
    label->clear();
    label->hide();
    connect(lbLogo, &ClickableLabel::clicked, this, &WebWinTopLeftPanel::onLogoClicked);
}

bool WebWinTopLeftPanel::wideLogoForCurrentDevice()
{
    DeviceContext *context = RunEnv::findDevice(QString());
    if (!context)
        return false;
    if (context->device) {
        const int model = context->device->model.load();
        if (model == 64 || model == 1116 || model == 1126)
            return true;
    }
    const ProductInfoPtr product = context->productInfo();
    return product && product->titleImageIsHorizontal;
}

void WebWinTopLeftPanel::setLogo(const QString &imagePath, const QString &title, const QString &tabColor,
                                 const QString &titleColor)
{
    if (!wideLogoForCurrentDevice()) {
        m_logoBase = QSize(42, 42);
        m_widePicture = QPixmap();
        fitLogo();
        lbLogo->setPixmap(QPixmap(imagePath));
    } else {
        const QPixmap picture(imagePath);
        if (picture.isNull())
            return;
        label->hide();
        const int baseHeight = 42;
        double ratio = double(picture.height()) / double(baseHeight);
        if (!(ratio > 0.999999))
            ratio = 1.0;
        m_logoBase = QSize(int(picture.width() / ratio), baseHeight);
        m_widePicture = picture;
        fitLogo();
    }
    if (!title.isEmpty()) {
        label->setText(title);
        label->show();
    } else {
        label->hide();
    }
    label->setStyleSheet(QStringLiteral("color:%1").arg(titleColor));

    const QString style = QStringLiteral("QTabBar::tab:selected{background:%1}").arg(tabColor);
    auto *main = qobject_cast<QWidget *>(AppHelper::getInstance()->mainWindowObject());
    if (!main)
        main = window();
    if (auto *tabs = main ? main->findChild<ZTabWidget *>(QStringLiteral("webTabWidget")) : nullptr) {
        tabs->setStyleSheet(style);
        tabs->zTabBar()->setStyleSheet(style);
    }
}

void WebWinTopLeftPanel::setLogoScale(double factor)
{
    m_logoScale = factor > 0 ? factor : 1.0;
}

void WebWinTopLeftPanel::fitLogo()
{
    // A fixed size bounds resize: the new size is fixed directly.
    lbLogo->setFixedSize(qRound(m_logoBase.width() * m_logoScale), qRound(m_logoBase.height() * m_logoScale));
    if (!m_widePicture.isNull())
        lbLogo->setPixmap(
            m_widePicture.scaled(lbLogo->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void WebWinTopLeftPanel::setTitle(const QString &text)
{
    label->setText(text);
    label->show();
}

void WebWinTopLeftPanel::setTitleColor(const QString &color)
{
    label->setStyleSheet(QStringLiteral("color:%1").arg(color));
}

void WebWinTopLeftPanel::onLogoClicked(QMouseEvent *event)
{
    using namespace WebWinTopLeftPanelImpl;
    LogoClicks &c = clicks();
    if (!c.sinceLast.isValid() || c.sinceLast.elapsed() > pauseMs)
        c = LogoClicks();
    c.sinceLast.start();
    switch (event ? event->button() : Qt::NoButton) {
    case Qt::LeftButton:
        ++c.left;
        emit lbLogoClicked();
        break;
    case Qt::RightButton:
        ++c.right;
        break;
    case Qt::MiddleButton:
        ++c.middle;
        break;
    default:
        return;
    }
    int type = 0;
    if (matches(c, firstPattern))
        type = 1;
    else if (matches(c, secondPattern))
        type = 2;
    if (type == 0)
        return;
    c = LogoClicks();
    Toast::showTip(0, QStringLiteral("Debug Mode %1").arg(type), 2000);
    emit debugMode(type);
}

void WebWinTopLeftPanel::mouseMoveEvent(QMouseEvent *event)
{
    if (cursor().shape() != Qt::ArrowCursor)
        setCursor(Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}
