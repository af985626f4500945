#include "form/floating/FloatBall.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "RunEnv.h"
#include "config/BaseSetting.h"
#include "config/MicrophoneNames.h"
#include "device/DeviceContext.h"
#include "device/DeviceEnums.h"
#include "device/DeviceHardwareInfo.h"
#include "form/floating/DrawnShape.h"
#include "form/floating/FloatingLayer.h"
#include "form/floating/RecordLabel.h"
#include "form/floating/TextWidget.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "logic/businessLogic/SpeakerFuncImpl.h"
#include "qui/Toast.h"
#include "util/AppHelper.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QMutexLocker>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace {

FloatBall::Clock &ballClock()
{
    static FloatBall::Clock installed;
    return installed;
}

qint64 ballNowSeconds()
{
    return ballClock() ? ballClock()() : QDateTime::currentSecsSinceEpoch();
}

QPushButton *pictureButton(QWidget *parent, const char *name, const char *image)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setMinimumSize(20, 20);
    button->setStyleSheet(
        QStringLiteral("border-image: url(:/resource/image/meeting/%1.png);").arg(QLatin1String(image)));
    return button;
}

} // namespace

QJsonObject MeetingRecordInfo::toJsonObject() const
{
    QJsonObject object;
    object.insert(QStringLiteral("filePath"), filePath);
    object.insert(QStringLiteral("title"), title);
    object.insert(QStringLiteral("content"), content);
    object.insert(QStringLiteral("id"), id);
    object.insert(QStringLiteral("duration"), duration);
    object.insert(QStringLiteral("timestamp"), timestamp);
    object.insert(QStringLiteral("status"), status);
    return object;
}

QString MeetingRecordInfo::toJson() const
{
    return QString::fromUtf8(QJsonDocument(toJsonObject()).toJson(QJsonDocument::Compact));
}

FloatBall::FloatBall(QWidget *parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      m_horizontalLayout(new QHBoxLayout(this)), m_widget(new QWidget(this)),
      m_horizontalLayout_3(new QHBoxLayout(m_widget)), m_widget_2(new QWidget(m_widget)),
      m_horizontalLayout_2(new QHBoxLayout(m_widget_2)), m_lblRecording(new RecordLabel(m_widget_2)),
      m_expandWidget(new QHBoxLayout()), m_lblDuration(new QLabel(m_widget_2)),
      m_pbSubtitle(pictureButton(m_widget_2, "pbSubtitle", "text")),
      m_pbScale(pictureButton(m_widget_2, "pbScale", "scale")),
      m_pbPower(pictureButton(m_widget_2, "pbPower", "power")), m_textWidget(new TextWidget()),
      m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("FloatBall"));
    setWindowTitle(tr("Form"));
    resize(247, 42);
    setAttribute(Qt::WA_TranslucentBackground);

    m_horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    m_horizontalLayout->setSpacing(0);
    m_horizontalLayout->setContentsMargins(0, 0, 0, 0);
    m_widget->setObjectName(QStringLiteral("widget"));
    m_widget->setStyleSheet(
        QStringLiteral("QWidget#widget{background-color: %1;color: #ffffff;border-radius:8px;}"
                       "QPushButton{border:none;}QLabel{color:#FFFFFF;}")
            .arg(QStringLiteral("rgba(0,0,0,0.6)")));
    m_horizontalLayout->addWidget(m_widget);
    m_horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    m_horizontalLayout_3->setSpacing(0);
    m_horizontalLayout_3->setContentsMargins(10, 10, 10, 10);
    m_widget_2->setObjectName(QStringLiteral("widget_2"));
    m_horizontalLayout_3->addWidget(m_widget_2);
    m_horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    m_horizontalLayout_2->setSpacing(0);
    m_horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
    m_lblRecording->setObjectName(QStringLiteral("lblRecording"));
    m_lblRecording->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    m_lblRecording->setMinimumSize(20, 20);
    m_horizontalLayout_2->addWidget(m_lblRecording);
    m_expandWidget->setObjectName(QStringLiteral("expandWidget"));
    m_expandWidget->setSpacing(5);
    m_expandWidget->setSizeConstraint(QLayout::SetFixedSize);
    m_lblDuration->setObjectName(QStringLiteral("lblDuration"));
    m_lblDuration->setMinimumSize(130, 20);
    m_lblDuration->setAlignment(Qt::AlignCenter);
    m_lblDuration->setText(tr("时长"));
    m_expandWidget->addWidget(m_lblDuration);
    m_expandWidget->addWidget(m_pbSubtitle);
    m_expandWidget->addWidget(m_pbScale);
    m_expandWidget->addWidget(m_pbPower);
    m_horizontalLayout_2->addLayout(m_expandWidget);
    QMetaObject::connectSlotsByName(this);

    m_textWidget->hide();
    connect(m_timer, &QTimer::timeout, this, &FloatBall::onTimer);

    // Shown as the main window hides, it leaves the keyboard where the user types, and its
    // rounded corners show what lies below.
    setAttribute(Qt::WA_ShowWithoutActivating);
    new FloatingLayer(this);
    new DrawnShape(this);
}

FloatBall::~FloatBall()
{
    delete m_textWidget;
}

void FloatBall::setClock(Clock clock)
{
    ballClock() = std::move(clock);
}

QString FloatBall::elapsedText(qint64 seconds)
{
    // A start in the future counts as no time yet.
    const qint64 elapsed = qMax<qint64>(0, seconds);
    const qint64 hours = elapsed / 3600;
    const qint64 minutes = (elapsed - hours * 3600) / 60;
    const qint64 rest = elapsed % 60;
    return QStringLiteral("%1:%2:%3")
        .arg(hours, 2, 10, QLatin1Char('0'))
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(rest, 2, 10, QLatin1Char('0'));
}

void FloatBall::place()
{
    QRect area = RunEnv::screenRect;
    if (const QScreen *screen = AppHelper::getCurrentScreen())
        area = screen->availableGeometry();
    move(area.left() + area.width() - width() - 40, area.top() + area.height() / 2 - height());
}

void FloatBall::report(int status)
{
    QObject *window = AppHelper::getInstance()->mainWindowObject();
    const QString json = m_record.toJson();
    if (!window || !QMetaObject::invokeMethod(window, "changeMeetingWebViewStatus", Q_ARG(int, status),
                                              Q_ARG(QString, json)))
        QLOG_DEBUG() << "No main window takes the meeting status" << status;
}

void FloatBall::showMainWindow()
{
    QObject *window = AppHelper::getInstance()->mainWindowObject();
    if (!window || !QMetaObject::invokeMethod(window, "showWin"))
        QLOG_DEBUG() << "No main window to show";
}

void FloatBall::startMeeting(qlonglong timestamp, QString title)
{
    if (auto *window = qobject_cast<QWidget *>(AppHelper::getInstance()->mainWindowObject())) {
        if (window->isHidden())
            window->show();
        else if (window->isMinimized())
            window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        window->activateWindow();
    }
    QLOG_DEBUG() << "FloatBall::startMeeting:" << timestamp;
    m_startTime = timestamp;
    m_textWidget->setTitle(title);
    onStartMeeting(timestamp);
    m_record = MeetingRecordInfo();
    m_record.timestamp = timestamp;
    m_record.title = title;
    m_record.status = 0;
    report(0);
    show();
}

void FloatBall::onStartMeeting(qlonglong timestamp)
{
    QLOG_DEBUG() << "onStartMeeting:" << timestamp;
    m_startTime = timestamp;
    place();
    m_timer->setInterval(1000);
    m_timer->start();
}

void FloatBall::onTimer()
{
    m_lblDuration->setText(tr("录音中: %1").arg(elapsedText(ballNowSeconds() - m_startTime)));
    m_lblRecording->setStatusOn(!m_lblRecording->statusOn());
}

void FloatBall::onMeetingText(QString text)
{
    m_record.content = text;
    m_record.status = 1;
    report(1);
    m_textWidget->appendText(text);
}

void FloatBall::stopMeeting()
{
    m_record.status = 2;
    // The meeting's words stay out of the log.
    QJsonObject logged = m_record.toJsonObject();
    logged.remove(QStringLiteral("content"));
    QLOG_DEBUG() << "FloatBall::stopMeeting "
                 << QString::fromUtf8(QJsonDocument(logged).toJson(QJsonDocument::Compact));
    report(2);
    if (m_timer->isActive())
        m_timer->stop();
    m_textWidget->setText(QString());
    m_textWidget->hide();
    hide();
}

void FloatBall::loadMeetingRecord(QString filePath, QString codeID, int duration)
{
    QLOG_DEBUG() << "FloatBall::loadMeetingRecord filePath:" << filePath;
    m_lastFilePath = filePath;
    m_record.filePath = filePath;
    m_record.id = codeID;
    m_record.duration = duration;
    m_record.status = 3;
    report(3);
}

void FloatBall::onClicked()
{
    static bool showPair = true;
    m_lblDuration->setVisible(showPair);
    m_pbSubtitle->setVisible(showPair);
    showPair = !showPair;
}

void FloatBall::on_pbSubtitle_clicked()
{
    DeviceContext *device = RunEnv::currentDevice;
    if (!device || !device->speakerFunc || !device->setting)
        return;
    bool disabled = false;
    {
        QMutexLocker lock(&device->setting->lock());
        disabled = device->setting->double_subtitle_ui_disable;
    }
    if (disabled)
        device->speakerFunc->showSubtitleWidget();
    else
        device->speakerFunc->hideSubtitleWidget();
    QMutexLocker lock(&device->setting->lock());
    device->setting->double_subtitle_ui_disable = !disabled;
}

void FloatBall::on_pbScale_clicked()
{
    showMainWindow();
}

void FloatBall::on_pbPower_clicked()
{
    DeviceContext *device = RunEnv::currentDevice;
    if (!device) {
        showMainWindow();
        return;
    }
    QString input;
    if (device->setting) {
        QMutexLocker lock(&device->setting->lock());
        input = device->setting->audio_input_device;
    }
    const QString voiceMouse = MicrophoneNames::product();
    const int model = device->device ? int(device->device->model) : 0;
    if (!voiceMouse.isEmpty() && input.contains(voiceMouse) && model < 2000) {
        Toast::showTip(0,
                       LangHelper::getUIString(QStringLiteral("i18n_clickvoicebtn_close_record"),
                                               QStringLiteral("请单击鼠标语音键关闭录音!")),
                       2000);
        return;
    }
    const KelvarinFunctionFlags flags(0x202);
    QLOG_DEBUG() << "stop chating"
                 << ", flags - " << int(flags);
    if (device->functionImpl)
        device->functionImpl->invokeFunction(KA_Chat, flags, QStringLiteral("stop chat"));
    else
        QLOG_WARN() << "The current device has no function dispatcher; the meeting is not stopped here";
    showMainWindow();
}

void FloatBall::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
}
