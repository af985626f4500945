#include "form/floating/DoubleSubtitleWidget.h"

#include "QsLog.h"
#include "RunEnv.h"
#include "config/BaseSetting.h"
#include "device/DeviceContext.h"
#include "form/floating/FloatingLayer.h"
#include "form/floating/PlacedPosition.h"
#include "form/floating/SubtitleText.h"
#include "util/IconHelper.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

QLabel *textLabel(QWidget *parent, const QString &name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    return label;
}

} // namespace

DoubleSubtitleWidget::DoubleSubtitleWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("DoubleSubtitleWidget"));
    new PlacedPosition(this);
    resize(650, 240);
    setProperty("canMove", true);
    horizontalLayout = new QHBoxLayout(this);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    verticalLayout = new QVBoxLayout();
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(6);
    verticalLayout->setContentsMargins(20, 5, 20, 5);
    horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setSpacing(6);
    horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    btnMenu = new QPushButton(this);
    btnMenu->setObjectName(QStringLiteral("btnMenu"));
    btnExit = new QPushButton(this);
    btnExit->setObjectName(QStringLiteral("btnExit"));
    for (QPushButton *button : {btnMenu, btnExit}) {
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        button->setMinimumSize(32, 32);
        button->setMaximumSize(32, 32);
        horizontalLayout_2->addWidget(button);
    }
    verticalLayout->addLayout(horizontalLayout_2);
    lbText1 = textLabel(this, QStringLiteral("lbText1"));
    lbText1->setStyleSheet(QStringLiteral("font: \"Microsoft YaHei UI\";"));
    lbText1->setTextFormat(Qt::PlainText);
    lbText1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lbText1->setWordWrap(true);
    lbText1->setMargin(10);
    verticalLayout->addWidget(lbText1);
    lbTrans1 = textLabel(this, QStringLiteral("lbTrans1"));
    lbTrans1->setTextFormat(Qt::PlainText);
    verticalLayout->addWidget(lbTrans1);
    lbText2 = textLabel(this, QStringLiteral("lbText2"));
    lbText2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lbText2->setWordWrap(true);
    verticalLayout->addWidget(lbText2);
    lbTrans2 = textLabel(this, QStringLiteral("lbTrans2"));
    lbTrans2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    verticalLayout->addWidget(lbTrans2);
    horizontalLayout->addLayout(verticalLayout);

    // A floating window: the keyboard focus stays with the program the user types into.
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    new FloatingLayer(this);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    const double factor = 1.0;
    for (QPushButton *button : {btnMenu, btnExit}) {
        button->setFixedSize(qRound(32 * factor), qRound(32 * factor));
        button->setStyleSheet(QStringLiteral("color:#cccccc"));
    }
    IconHelper::setIcon(btnMenu, QChar(0xE930), static_cast<int>(18 * factor));
    IconHelper::setIcon(btnExit, QChar(0xEB83), static_cast<int>(18 * factor));
    btnMenu->hide();
    lbText2->hide();
    lbTrans2->hide();
    placeAtBottom();
}

void DoubleSubtitleWidget::placeAtBottom()
{
    // The main window's screen is known only once it has been set.
    QRect area = RunEnv::screenRect;
    if (area.width() <= 80 || area.height() <= 0) {
        const QScreen *primary = QGuiApplication::primaryScreen();
        area = primary ? primary->availableGeometry() : QRect();
    }
    setFixedSize(qMax(0, area.width() - 80), 160);
    move(area.left() + 40, area.top() + area.height() - 160);
}

void DoubleSubtitleWidget::updateStyle()
{
    DeviceContext *device = context();
    if (!device || !device->setting)
        return;
    const BaseSetting *setting = device->setting;
    QFont font = lbText1->font();
    font.setPointSize(setting->double_subtitle_ui_fontSize);
    QLOG_DEBUG() << "Font Color:"
                 << QStringLiteral("color:%1;").arg(setting->double_subtitle_ui_speaker_fontColor)
                 << ", setting->subtitle_ui_fontSize " << setting->double_subtitle_ui_fontSize;
    const QString style = QStringLiteral("color:%1;").arg(setting->double_subtitle_ui_record_fontColor);
    for (QLabel *label : {lbText1, lbTrans1, lbText2, lbTrans2}) {
        label->setStyleSheet(style);
        label->setFont(font);
    }
}

void DoubleSubtitleWidget::setContext(DeviceContext *context)
{
    ContextContainer::setContext(context);
    updateStyle();
}

void DoubleSubtitleWidget::clearText()
{
    for (QLabel *label : {lbText1, lbTrans1, lbText2, lbTrans2})
        label->setText(QString());
}

void DoubleSubtitleWidget::showText(int, const QString &text)
{
    SubtitleText::showFitted(lbText1, text, width() - 60);
}

void DoubleSubtitleWidget::showSecondLine(int channel, const QString &text)
{
    QLabel *line = channel == 1 ? lbTrans1 : channel == 0 ? lbTrans2 : nullptr;
    if (!line)
        return;
    if (settingValue(QStringLiteral("subtitle_ui_identify_disable")).toBool()) {
        line->setText(QString());
        return;
    }
    line->setText(QFontMetrics(lbText2->font()).elidedText(text, Qt::ElideLeft, qMax(0, width() - 80)));
}

QString DoubleSubtitleWidget::text() const
{
    return lbText1->text();
}

QString DoubleSubtitleWidget::translatedText(int channel) const
{
    return channel == 1 ? lbTrans1->text() : channel == 0 ? lbTrans2->text() : QString();
}

void DoubleSubtitleWidget::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    QColor color(settingValue(QStringLiteral("double_subtitle_ui_bakColor")).toString());
    color.setAlpha(125);
    QPainter painter(this);
    painter.fillRect(rect(), color);
}
