#include "form/floating/SubtitleWidget.h"

#include "QsLog.h"
#include "config/PointerSetting.h"
#include "device/DeviceContext.h"
#include "form/floating/FloatingLayer.h"
#include "form/floating/PlacedPosition.h"
#include "form/floating/SubtitleText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

PointerSetting *pointerSetting(DeviceContext *context)
{
    if (!context || !context->setting || context->setting->settingType() != 0)
        return nullptr;
    return static_cast<PointerSetting *>(context->setting);
}

} // namespace

SubtitleWidget::SubtitleWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("BrethWindowClass"));
    new PlacedPosition(this);
    resize(650, 240);
    setProperty("canMove", true);
    horizontalLayout = new QHBoxLayout(this);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    lbLogo = new QLabel(this);
    lbLogo->setObjectName(QStringLiteral("lbLogo"));
    lbLogo->setFixedSize(100, 100);
    lbLogo->setPixmap(QPixmap(QStringLiteral(":/logo/logo.png")));
    lbLogo->setScaledContents(true);
    lbLogo->setAlignment(Qt::AlignCenter);
    horizontalLayout->addWidget(lbLogo);
    verticalLayout = new QVBoxLayout();
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(10);
    verticalLayout->setContentsMargins(20, 20, 20, 5);
    lbText1 = new QLabel(this);
    lbText1->setObjectName(QStringLiteral("lbText1"));
    lbText1->setStyleSheet(QStringLiteral("font: \"Microsoft YaHei UI\";"));
    lbText1->setTextFormat(Qt::PlainText);
    lbText1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lbText1->setWordWrap(true);
    lbText1->setMargin(10);
    verticalLayout->addWidget(lbText1);
    lbText2 = new QLabel(this);
    lbText2->setObjectName(QStringLiteral("lbText2"));
    lbText2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lbText2->setWordWrap(true);
    verticalLayout->addWidget(lbText2);
    horizontalLayout->addLayout(verticalLayout);

    lbLogo->hide();
    // A floating window: the keyboard focus stays with the program the user types into.
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    new FloatingLayer(this);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    placeAtBottom();
}

void SubtitleWidget::placeAtBottom()
{
    const QRect area = SubtitleText::cursorArea();
    setFixedSize(qMax(0, area.width() - 80), 200);
    move(area.left() + 40, area.top() + area.height() - 200);
}

void SubtitleWidget::updateStyle()
{
    const PointerSetting *setting = pointerSetting(context());
    if (!setting)
        return;
    QFont font = lbText1->font();
    font.setPointSize(setting->subtitle_ui_fontSize);
    QLOG_DEBUG() << "Font Color:" << QStringLiteral("color:%1;").arg(setting->subtitle_ui_identify_fontColor)
                 << ", setting->subtitle_ui_fontSize " << setting->subtitle_ui_fontSize;
    lbText1->setStyleSheet(QStringLiteral("color:%1;").arg(setting->subtitle_ui_identify_fontColor));
    lbText1->setFont(font);
    lbText2->setStyleSheet(QStringLiteral("color:%1;").arg(setting->subtitle_ui_translate_fontColor));
    lbText2->setFont(font);
}

void SubtitleWidget::setContext(DeviceContext *context)
{
    ContextContainer::setContext(context);
    updateStyle();
}

void SubtitleWidget::showText(const QString &text)
{
    SubtitleText::showFitted(lbText1, text, width() - 60);
}

void SubtitleWidget::showTranslatedText(const QString &text)
{
    if (settingValue(QStringLiteral("subtitle_ui_identify_disable")).toBool()) {
        lbText2->setText(QString());
        return;
    }
    SubtitleText::showFitted(lbText2, text, width() - 80);
}

QString SubtitleWidget::text() const
{
    return lbText1->text();
}

QString SubtitleWidget::translatedText() const
{
    return lbText2->text();
}

void SubtitleWidget::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (settingValue(QStringLiteral("deviceName")).toString() != QLatin1String("pointer"))
        return;
    QColor color(settingValue(QStringLiteral("subtitle_ui_bakColor")).toString());
    color.setAlpha(125);
    QPainter painter(this);
    painter.fillRect(rect(), color);
}
