#include "form/floating/TypingTextWidget.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "RunEnv.h"
#include "Tool/Util.h"
#include "config/BaseSetting.h"
#include "device/DeviceContext.h"
#include "device/ProductInfo.h"
#include "form/floating/CustomLabel.h"
#include "form/floating/DrawnShape.h"
#include "util/AppHelper.h"
#include "util/NetworkMonitor.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

namespace {

const QString defaultColor = QStringLiteral("#f8811f");

QString labelStyle(const QString &background, const QString &color)
{
    return QStringLiteral("QLabel {background-color: %1;color: %2;border-top-right-radius:8px;"
                          "border-bottom-right-radius:8px;}")
        .arg(background, color);
}

// The available area of the screen under the cursor, else the main window's screen, else the
// primary screen's.
QRect placementArea()
{
    if (const QScreen *screen = AppHelper::getCurrentScreen())
        return screen->availableGeometry();
    if (!RunEnv::screenRect.isEmpty())
        return RunEnv::screenRect;
    if (const QScreen *primary = QGuiApplication::primaryScreen())
        return primary->availableGeometry();
    return QRect();
}

} // namespace

const ScreenScaler::ResolutionTable &TypingTextWidget::resolutionTable()
{
    static const ScreenScaler::ResolutionTable table = ScreenScaler::tableOfSteps({
        {QStringLiteral("1920x1080"), {{1.0, -1}, {1.0, -1}, {1.1, -1}, {1.3, -1}}},
        {QStringLiteral("2560x1440"), {{1.2, 16}, {1.0, -1}, {1.2, -1}, {1.2, 14}, {1.5, 13}, {1.6, 12}}},
        {QStringLiteral("2560x1600"),
         {{1.2, 16}, {1.0, -1}, {1.2, -1}, {1.2, 14}, {1.5, 13}, {1.6, 12}, {1.5, 12}, {1.5, 12}}},
        {QStringLiteral("2736x1824"),
         {{1.6, 17}, {1.6, 17}, {1.6, 16}, {1.6, 16}, {1.6, 15}, {1.6, 15}, {1.7, 14}, {1.7, 14}}},
        {QStringLiteral("3840x2160"),
         {{3.0, 26}, {2.2, 26}, {2.2, 26}, {2.2, 26}, {2.2, 18}, {2.2, 18}, {2.2, 18}, {1.8, 19}, {2.3, 19}}},
    });
    return table;
}

TypingTextWidget::TypingTextWidget(int mode, const QString &text, QWidget *parent)
    : QWidget(parent), m_mode(mode)
{
    setObjectName(QStringLiteral("TypingTextWidget"));
    resize(278, 316);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    setProperty("canMove", true);
    verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(10);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    vltText = new QVBoxLayout();
    vltText->setObjectName(QStringLiteral("vltText"));
    vltText->setSpacing(0);
    vltText->setContentsMargins(vltText->contentsMargins().left(), 0, vltText->contentsMargins().right(),
                                vltText->contentsMargins().bottom());
    verticalLayout->addLayout(vltText);
    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    const QMargins m = horizontalLayout->contentsMargins();
    horizontalLayout->setContentsMargins(m.left(), 0, 0, m.bottom());
    label_icon = new QLabel(this);
    label_icon->setObjectName(QStringLiteral("label_icon"));
    label_icon->setFixedSize(54, 54);
    horizontalLayout->addWidget(label_icon);
    label = new CustomLabel(this);
    label->setObjectName(QStringLiteral("label"));
    label->setMinimumSize(222, 54);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    QFont labelFont = label->font();
    labelFont.setPointSize(12);
    labelFont.setWeight(75);
    label->setFont(labelFont);
    label->setAlignment(Qt::AlignCenter);
    horizontalLayout->addWidget(label);
    verticalLayout->addLayout(horizontalLayout);

    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                   Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus);
    setContentsMargins(0, 0, 0, 0);
    setWindowOpacity(0.8);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    label->setStyleSheet(labelStyle(QStringLiteral("rgba(41,41,41,1)"), QStringLiteral("#ffffff")));

    m_textLine = new QLabel(this);
    m_textLine->setWordWrap(true);
    m_textLine->setMargin(10);
    QFont textFont = m_textLine->font();
    textFont.setPointSize(12);
    m_textLine->setFont(textFont);
    m_textLine->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_textLine->setMinimumHeight(60);
    m_textLine->setAlignment(Qt::AlignTop);
    m_textLine->hide();
    m_textLine->setStyleSheet(
        QStringLiteral("QLabel {background-color: %1;color: #ffffff;border-radius:8px;}")
            .arg(QStringLiteral("rgba(39,39,39,0.8)")));

    applyMode(mode, text);
    vltText->insertWidget(0, m_textLine);
    QLOG_DEBUG() << "TypingTextWidget default size " << size();

    // One connection for the widget's life: the handler reads the current context.
    connect(label, &CustomLabel::clicked, this, &TypingTextWidget::onLabelClicked, Qt::DirectConnection);

    const ScreenScaler::Lookup found = ScreenScaler::findUISizeFactorValue(resolutionTable());
    const double factor = found.value.first;
    const int fontSize = static_cast<int>(found.value.second);
    ScreenScaler::instance()->scaleWidgetTree(label_icon, factor, factor, fontSize, false, QString());
    ScreenScaler::instance()->scaleWidgetTree(label, 1.0f, 1.0f, fontSize, false, QString());
    // Clicks above the mode label reach the window below until text shows there, and nothing
    // undrawn shows black.
    new DrawnShape(this);
}

QString TypingTextWidget::colorTextStyle(const QString &color) const
{
    return labelStyle(QStringLiteral("rgba(41,41,41,1)"), color);
}

void TypingTextWidget::applyMode(int mode, const QString &text)
{
    label->setInfo(text);
    m_mode = mode;
    label_icon->setScaledContents(true);

    const int width =
        QFontMetrics(label->font()).horizontalAdvance(label->text()) + label_icon->width() + 100;
    resize(width, height());
    updatePosition();

    QString color = defaultColor;
    if (DeviceContext *device = RunEnv::currentDevice) {
        if (const ProductInfoPtr product = device->productInfo()) {
            const QString background = product->backgroundColor;
            QLOG_DEBUG() << "productInfo->backgroundColor " << background;
            if (!background.isEmpty() && !background.startsWith(QStringLiteral("qlineargradient")))
                color = background.startsWith(QLatin1Char('#')) ? background : QLatin1Char('#') + background;
        }
    }

    QString icon;
    switch (mode) {
    case 7:
        icon = QStringLiteral(":/resource/image/tips_mic.png");
        break;
    case 8:
        icon = QStringLiteral(":/resource/image/tips_translate.png");
        break;
    case 16:
        icon = QStringLiteral(":/resource/image/tips_search.png");
        break;
    default:
        return;
    }
    m_iconColor = QColor(color);
    const QImage image(icon);
    const QSize size = image.isNull() ? label_icon->size() : image.size();
    QPixmap tinted(size);
    tinted.fill(m_iconColor);
    if (!image.isNull()) {
        QPainter painter(&tinted);
        painter.drawImage(0, 0, image);
    }
    label_icon->setPixmap(tinted);
}

void TypingTextWidget::start()
{
    label->setValue(0);
    const int run = ++m_checkRun;
    QPointer<TypingTextWidget> self(this);
    Util::runInThread([self, run] {
        const bool online = NetworkMonitor::checkNetworkAvailable();
        // The widget may be gone by now; the guarded pointer is only read on the GUI thread.
        QMetaObject::invokeMethod(
            qApp,
            [self, run, online] {
                if (self)
                    self->applyCheckVerdict(run, online);
            },
            Qt::QueuedConnection);
    });
    show();
}

void TypingTextWidget::applyCheckVerdict(int run, bool isOnLine)
{
    if (run != m_checkRun)
        return;
    isNetworkOnline(isOnLine);
}

void TypingTextWidget::stop()
{
    hide();
    label->setValue(0);
    // The next run starts without a text line, whatever it recognises.
    m_textLine->setText(QString());
    m_textLine->hide();
    m_lastText.clear();
}

void TypingTextWidget::setVolumeLevel(int level)
{
    label->setValue(level);
}

void TypingTextWidget::updatePosition()
{
    // A hidden widget gets its layout's minimum only when shown: placed with it now, the bubble
    // stands where it will stand.
    ensurePolished();
    resize(size().expandedTo(minimumSizeHint()));
    const QRect area = placementArea();
    move(area.left() + area.width() - width() - 40, area.top() + area.height() - height() - 40);
}

void TypingTextWidget::setContext(DeviceContext *context)
{
    ContextContainer::setContext(context);
    label->setContext(context);
    m_contextAlive = context ? context->aliveToken() : std::weak_ptr<int>();
    QString color = defaultColor;
    if (context) {
        if (const ProductInfoPtr product = context->productInfo()) {
            if (!product->typingBackColor.isEmpty())
                color = QLatin1Char('#') + product->typingBackColor;
        }
    }
    label->setBackColor(QColor(color));
    label->setStyleSheet(colorTextStyle(color));
}

void TypingTextWidget::onLabelClicked()
{
    // Only a context that is still alive is switched.
    DeviceContext *device = context();
    if (!device || m_contextAlive.expired() || !device->setting)
        return;
    const int mode = device->setting->asr_typingOutputMode;
    if (mode == 4)
        device->setting->setValue(QStringLiteral("asr_typingOutputMode"), 3);
    else if (mode == 3)
        device->setting->setValue(QStringLiteral("asr_typingOutputMode"), 4);
}

QString TypingTextWidget::title() const
{
    return label->text();
}

QString TypingTextWidget::text() const
{
    return m_textLine->text();
}

int TypingTextWidget::volumeLevel() const
{
    return label->value();
}

void TypingTextWidget::updateText(const QString &newText)
{
    m_textLine->setVisible(!newText.isEmpty());
    if (newText != m_lastText) {
        m_textLine->setText(newestWords(newText));
        m_textLine->adjustSize();
        m_lastText = newText;
    }
}

QString TypingTextWidget::newestWords(const QString &text) const
{
    // The room above the mode label in the bubble's fixed height, and the line's text width.
    const QMargins margins = vltText->contentsMargins();
    const int room = height() - horizontalLayout->sizeHint().height() - verticalLayout->spacing() -
                     margins.top() - margins.bottom() - 2 * m_textLine->margin();
    const int textWidth = width() - margins.left() - margins.right() - 2 * m_textLine->margin();
    if (room <= 0 || textWidth <= 0)
        return text;
    const QFontMetrics metrics(m_textLine->font());
    const auto fits = [&](const QString &shown) {
        return metrics.boundingRect(QRect(0, 0, textWidth, 1 << 20), Qt::TextWordWrap, shown).height() <=
               room;
    };
    if (fits(text))
        return text;
    // The fewest leading characters left out, with an ellipsis in their place.
    const QString ellipsis(QChar(0x2026));
    int low = 1;
    int high = text.size();
    while (low < high) {
        const int start = (low + high) / 2;
        if (fits(ellipsis + text.mid(start)))
            high = start;
        else
            low = start + 1;
    }
    return ellipsis + text.mid(low);
}

void TypingTextWidget::isNetworkOnline(bool isOnLine)
{
    if (isOnLine) {
        label->setStyleSheet(colorTextStyle(label->backColor().name()));
        label->setText(label->info());
    } else {
        label->setStyleSheet(colorTextStyle(QStringLiteral("#ff0000")));
        label->setText(
            LangHelper::getUIString(QStringLiteral("i18n_network_except"), QStringLiteral("网络异常")));
    }
}

void TypingTextWidget::timer_out()
{
    m_textLine->hide();
}
