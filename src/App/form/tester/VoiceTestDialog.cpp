#include "form/tester/VoiceTestDialog.h"

#include "QsLog.h"
#include "RunEnv.h"
#include "config/Configurations.h"
#include "config/InstallationDefaults.h"
#include "qui/Toast.h"
#include "qui/control/ClickableLabel.h"
#include "util/AppHelper.h"
#include "util/MediaHelper.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMetaEnum>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadialGradient>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScrollBar>
#include <QSysInfo>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextStream>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace {

VoiceTestDialog::Clock &clockRef()
{
    static VoiceTestDialog::Clock clock;
    return clock;
}

const char kButtonStyle[] = "QPushButton { border-radius: 4px; padding: 6px 12px; font-weight: bold; }";
const char kPlayStyle[] =
    "QPushButton { background-color: #4CAF50; color: white; }QPushButton:hover { background-color: "
    "#45a049; }QPushButton:pressed { background-color: #3d8b40; }QPushButton:disabled { "
    "background-color: #cccccc; color: #666666; }";
const char kPlayingStyle[] =
    "QPushButton { background-color:rgba(58, 56, 56, 0.8); color: rgba(200, 200, 200, 0.8); "
    "border-radius: 4px; padding: 5px; }QPushButton:hover { background-color: #e53935; "
    "}QPushButton:pressed { background-color: #d32f2f; }";
const char kNotPlayingStyle[] =
    "QPushButton { background-color: #4CAF50; color: white; border-radius: 4px; padding: 5px; "
    "}QPushButton:hover { background-color: #45a049; }QPushButton:pressed { background-color: "
    "#3d8b40; }QPushButton:disabled { background-color: #cccccc; color: #666666; }";

QString logTime()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QTextCharFormat charFormat(int weight, const char *colour, bool italic = false,
                           const char *background = nullptr)
{
    QTextCharFormat format;
    if (weight > 0)
        format.setFontWeight(weight);
    format.setForeground(QColor(QLatin1String(colour)));
    format.setFontItalic(italic);
    if (background)
        format.setBackground(QColor(QLatin1String(background)));
    return format;
}

// QMediaPlayer declares its enumerations with Q_ENUMS, so they are looked up by name.
const char *enumName(const char *enumeration, int value)
{
    const QMetaObject &meta = QMediaPlayer::staticMetaObject;
    const char *key = meta.enumerator(meta.indexOfEnumerator(enumeration)).valueToKey(value);
    return key ? key : "";
}

QString voiceTestDocUrl()
{
    const QVariant setting = Configurations::get()->value(QStringLiteral("/Setting/VoiceTestDocUrl"));
    return setting.isValid() && !setting.toString().isEmpty() ? setting.toString()
                                                              : InstallationDefaults::voiceTestDocUrl();
}

} // namespace

VoiceTestDialog::Shared &VoiceTestDialog::shared()
{
    static Shared values;
    return values;
}

void VoiceTestDialog::setClock(Clock clock)
{
    clockRef() = std::move(clock);
    shared() = Shared();
}

qint64 VoiceTestDialog::now()
{
    if (clockRef())
        return clockRef()();
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer.elapsed();
}

QString VoiceTestDialog::uiText(const QString &key)
{
    const auto &texts = voiceTestTexts();
    const auto it = texts.constFind(key);
    if (it == texts.constEnd())
        return key;
    const bool chinese =
        Configurations::get()->appConfig.language.startsWith(QLatin1String("zh"), Qt::CaseInsensitive);
    return chinese ? it->first : it->second;
}

QString VoiceTestDialog::audioTypeText(int type)
{
    switch (type) {
    case 0:
        return uiText(QStringLiteral("audio_type_system")) + QStringLiteral(" (AudioType)");
    case 1:
        return uiText(QStringLiteral("audio_type_usb")) + QStringLiteral(" (RawDataType)");
    case 2:
        return uiText(QStringLiteral("audio_type_file")) + QStringLiteral(" (FileDataType)");
    default:
        return uiText(QStringLiteral("audio_type_unknown"));
    }
}

VoiceTestDialog::VoiceTestDialog(QWidget *parent) : QDialog(parent)
{
    qRegisterMetaType<QMediaPlayer::State>("QMediaPlayer::State");
    qRegisterMetaType<QMediaPlayer::Error>("QMediaPlayer::Error");
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    RunEnv::voiceTestDialog = this;

    buildForm();
    setStyleSheet(QStringLiteral(
        "QDialog { background-color: #F5F5F5; }QGroupBox { border: 1px solid #D0D0D0; border-radius: "
        "4px; margin-top: 8px; }QGroupBox::title { subcontrol-origin: margin; left: 10px; padding: 0 "
        "3px; }"));
    m_volumeFrame->setAutoFillBackground(true);
    m_volumeFrame->installEventFilter(this);
    m_volumeFrame->setMinimumHeight(120);
    m_recognizedTextEdit->setStyleSheet(
        QStringLiteral("QTextEdit { background-color: white; border: 1px solid #D0D0D0; border-radius: "
                       "4px; padding: 5px; }"));

    m_labelTimer = new QTimer(this);
    m_labelTimer->setSingleShot(true);
    connect(m_labelTimer, &QTimer::timeout, this, &VoiceTestDialog::applyEngineStatusLabel);

    initAudioDir();
    initVoiceTestLog();
    updateInfo();
    updateEngineStatusLabel();

    m_mediaPlayer = new QMediaPlayer(this);
    connect(m_mediaPlayer, &QMediaPlayer::stateChanged, this, &VoiceTestDialog::onMediaPlayerStateChanged);
    connect(m_mediaPlayer, QOverload<QMediaPlayer::Error>::of(&QMediaPlayer::error), this,
            &VoiceTestDialog::onMediaPlayerError);

    connect(m_clearButton, &QPushButton::clicked, this, &VoiceTestDialog::on_clearButton_clicked);
    connect(m_playButton, &QPushButton::clicked, this, &VoiceTestDialog::on_playButton_clicked);
    connect(m_openAudioDirButton, &QPushButton::clicked, this,
            &VoiceTestDialog::on_openAudioDirButton_clicked);
    connect(m_viewLogButton, &QPushButton::clicked, this, &VoiceTestDialog::on_viewLogButton_clicked);
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::accept);

    const QString common = QLatin1String(kButtonStyle);
    m_playButton->setStyleSheet(common + QLatin1String(kPlayStyle));
    m_clearButton->setStyleSheet(
        common + QStringLiteral("QPushButton { background-color: #F44336; color: white; }QPushButton:hover "
                                "{ background-color: #e53935; }QPushButton:pressed { background-color: "
                                "#d32f2f; }"));
    m_closeButton->setStyleSheet(
        common + QStringLiteral("QPushButton { background-color: #607D8B; color: white; }QPushButton:hover "
                                "{ background-color: #546E7A; }QPushButton:pressed { background-color: "
                                "#455A64; }"));
    m_openAudioDirButton->setStyleSheet(
        common + QStringLiteral("QPushButton { background-color: #2196F3; color: white; }QPushButton:hover "
                                "{ background-color: #1E88E5; }QPushButton:pressed { background-color: "
                                "#1976D2; }"));
    m_viewLogButton->setStyleSheet(
        common + QStringLiteral("QPushButton { background-color: #9C27B0; color: white; }QPushButton:hover "
                                "{ background-color: #8E24AA; }QPushButton:pressed { background-color: "
                                "#7B1FA2; }"));

    m_lbDoc->setStyleSheet(QStringLiteral("QLabel { color: #2196F3; text-decoration: underline; }"));
    m_lbDoc->setCursor(Qt::PointingHandCursor);
    connect(m_lbDoc, &ClickableLabel::clicked, this,
            [] { QDesktopServices::openUrl(QUrl(voiceTestDocUrl())); });

    m_playButton->setEnabled(false);
    applyTexts();
}

VoiceTestDialog::~VoiceTestDialog()
{
    cleanUp();
    if (m_mediaPlayer) {
        m_mediaPlayer->stop();
        delete m_mediaPlayer;
        m_mediaPlayer = nullptr;
    }
    QLOG_DEBUG() << "~VoiceTestDialog()";
    if (RunEnv::voiceTestDialog == this)
        RunEnv::voiceTestDialog = nullptr;
}

void VoiceTestDialog::buildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("VoiceTestDialog"));
    resize(520, 555);
    setWindowTitle(QStringLiteral("语音测试"));
    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));

    m_engineStatusLabel = new QLabel(QStringLiteral("引擎状态: 未连接"), this);
    m_engineStatusLabel->setObjectName(QStringLiteral("engineStatusLabel"));
    m_engineStatusLabel->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    m_engineStatusLabel->setWordWrap(true);
    m_engineStatusLabel->setMargin(2);
    m_engineStatusLabel->setStyleSheet(QStringLiteral("QLabel { color: red; }"));
    layout->addWidget(m_engineStatusLabel);

    m_groupBox = new QGroupBox(QStringLiteral("音量显示"), this);
    m_groupBox->setObjectName(QStringLiteral("groupBox"));
    auto *volumeLayout = new QHBoxLayout(m_groupBox);
    volumeLayout->setObjectName(QStringLiteral("horizontalLayout"));
    m_volumeFrame = new QFrame(m_groupBox);
    m_volumeFrame->setObjectName(QStringLiteral("volumeFrame"));
    m_volumeFrame->setMinimumSize(0, 100);
    m_volumeFrame->setFrameShape(QFrame::StyledPanel);
    m_volumeFrame->setFrameShadow(QFrame::Raised);
    volumeLayout->addWidget(m_volumeFrame);
    layout->addWidget(m_groupBox);

    m_groupBox2 = new QGroupBox(QStringLiteral("识别结果"), this);
    m_groupBox2->setObjectName(QStringLiteral("groupBox_2"));
    auto *textLayout = new QVBoxLayout(m_groupBox2);
    textLayout->setObjectName(QStringLiteral("verticalLayout_2"));
    m_recognizedTextEdit = new QTextEdit(m_groupBox2);
    m_recognizedTextEdit->setObjectName(QStringLiteral("recognizedTextEdit"));
    m_recognizedTextEdit->setReadOnly(true);
    textLayout->addWidget(m_recognizedTextEdit);
    layout->addWidget(m_groupBox2);

    auto *buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayout_2"));
    auto button = [this](const char *name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    m_openAudioDirButton = button("openAudioDirButton", QStringLiteral("打开音频目录"));
    m_playButton = button("playButton", QStringLiteral("播放录音"));
    m_clearButton = button("clearButton", QStringLiteral("清除结果"));
    m_closeButton = button("closeButton", QStringLiteral("关闭"));
    buttons->addWidget(m_openAudioDirButton);
    buttons->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    buttons->addWidget(m_playButton);
    buttons->addWidget(m_clearButton);
    buttons->addWidget(m_closeButton);
    layout->addLayout(buttons);

    m_viewLogButton = button("viewLogButton", QStringLiteral("查看测试日志"));
    layout->addWidget(m_viewLogButton);

    auto *docRow = new QHBoxLayout;
    docRow->setObjectName(QStringLiteral("horizontalLayout_3"));
    m_lbDoc = new ClickableLabel(this);
    m_lbDoc->setObjectName(QStringLiteral("lbDoc"));
    QFont font = m_lbDoc->font();
    font.setUnderline(true);
    m_lbDoc->setFont(font);
    m_lbDoc->setWordWrap(false);
    m_lbDoc->setText(QStringLiteral("Q&A"));
    docRow->addWidget(m_lbDoc);
    docRow->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addLayout(docRow);
}

QString VoiceTestDialog::titleText(int db) const
{
    return QStringLiteral("%1 - %2 - %3: %4 dB")
        .arg(uiText(QStringLiteral("window_title")), audioTypeText(m_audioType),
             uiText(QStringLiteral("current_db")))
        .arg(db);
}

void VoiceTestDialog::applyTexts()
{
    setWindowTitle(titleText(m_currentDb));
    m_playButton->setText(uiText(QStringLiteral("btn_play")));
    m_clearButton->setText(uiText(QStringLiteral("btn_clear")));
    m_closeButton->setText(uiText(QStringLiteral("btn_close")));
    m_openAudioDirButton->setText(uiText(QStringLiteral("btn_open_audio_dir")));
    m_viewLogButton->setText(uiText(QStringLiteral("btn_view_log")));
    m_groupBox->setTitle(uiText(QStringLiteral("groupbox_volume")));
    m_groupBox2->setTitle(uiText(QStringLiteral("groupbox_recognition")));
    updateEngineStatusLabel();
    if (m_recognizedText.isEmpty())
        updateInfo();
    else
        renderRecognitionText(m_recognizedText);
}

void VoiceTestDialog::setAudioType(int type)
{
    m_audioType = type;
    updateInfo();
}

void VoiceTestDialog::updateInfo()
{
    setWindowTitle(titleText(m_currentDb));
    m_recognizedTextEdit->clear();
    m_recognizedTextEdit->append(
        QStringLiteral("<b>%1:</b> %2")
            .arg(uiText(QStringLiteral("audio_data_type")), audioTypeText(m_audioType)));
    m_recognizedTextEdit->append(
        QStringLiteral("<b>%1:</b> %2 dB").arg(uiText(QStringLiteral("current_db_value"))).arg(m_currentDb));
    m_recognizedTextEdit->append(QStringLiteral("<b>%1:</b> %2")
                                     .arg(uiText(QStringLiteral("recognition_result")),
                                          uiText(QStringLiteral("waiting_recognition"))));
}

void VoiceTestDialog::showInfoWithResult()
{
    if (m_recognizedText.isEmpty()) {
        updateInfo();
        return;
    }
    setWindowTitle(titleText(m_currentDb));
    m_recognizedTextEdit->clear();
    m_recognizedTextEdit->append(
        QStringLiteral("<b>%1:</b> %2")
            .arg(uiText(QStringLiteral("audio_data_type")), audioTypeText(m_audioType)));
    m_recognizedTextEdit->append(
        QStringLiteral("<b>%1:</b> %2 dB").arg(uiText(QStringLiteral("current_db_value"))).arg(m_currentDb));
    m_recognizedTextEdit->append(
        QStringLiteral("<b>%1:</b>").arg(uiText(QStringLiteral("recognition_result"))));
    m_recognizedTextEdit->append(
        m_recognizedText.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")));
    m_recognizedTextEdit->moveCursor(QTextCursor::End);
    m_recognizedTextEdit->ensureCursorVisible();
}

void VoiceTestDialog::renderRecognitionText(const QString &text)
{
    const bool wasBlocked = m_recognizedTextEdit->blockSignals(true);
    QScrollBar *bar = m_recognizedTextEdit->verticalScrollBar();
    const bool atEnd = bar->value() == bar->maximum();
    m_recognizedTextEdit->clear();

    const QTextCharFormat section = charFormat(QFont::Bold, "#1E88E5", false, "#F5F5F5");
    const QTextCharFormat label = charFormat(QFont::Bold, "#333333");
    const QTextCharFormat value = charFormat(0, "#444444");
    const QTextCharFormat time = charFormat(0, "#888888", true);
    const QTextCharFormat line = charFormat(0, "#333333");
    const QTextCharFormat result = charFormat(50, "#2E8B57");
    const QTextCharFormat tag = charFormat(QFont::Bold, "#FF5722");

    QTextCursor cursor(m_recognizedTextEdit->document());
    cursor.insertText(uiText(QStringLiteral("system_info")) + QLatin1Char('\n'), section);
    cursor.insertText(uiText(QStringLiteral("audio_data_type")) + QStringLiteral(": "), label);
    cursor.insertText(audioTypeText(m_audioType) + QLatin1Char('\n'), value);
    cursor.insertText(uiText(QStringLiteral("current_db_value")) + QStringLiteral(": "), label);
    cursor.insertText(QStringLiteral("%1 dB\n\n").arg(m_currentDb), value);
    cursor.insertText(uiText(QStringLiteral("recognition_result")) + QLatin1Char('\n'), section);

    QStringList parts = text.split(QLatin1Char('\n'));
    if (parts.size() > RenderedLines)
        parts = parts.mid(parts.size() - RenderedLines);
    for (const QString &part : qAsConst(parts)) {
        if (part.isEmpty())
            continue;
        const int p = part.indexOf(QStringLiteral("] "));
        if (p < 1) {
            cursor.insertText(part, line);
        } else {
            cursor.insertText(part.left(p + 1) + QLatin1Char(' '), time);
            const QString rest = part.mid(p + 1);
            if (rest.contains(QStringLiteral("[确定结果:")) ||
                rest.contains(QStringLiteral("[首次确定结果:"))) {
                const int q = rest.indexOf(QStringLiteral(" ["));
                if (q < 1) {
                    cursor.insertText(rest, result);
                } else {
                    cursor.insertText(rest.left(q), result);
                    cursor.insertText(rest.mid(q), tag);
                }
            } else {
                cursor.insertText(rest, line);
            }
        }
        cursor.insertText(QStringLiteral("\n"), line);
    }
    if (atEnd) {
        bar->setValue(bar->maximum());
        m_recognizedTextEdit->ensureCursorVisible();
    }
    m_recognizedTextEdit->blockSignals(wasBlocked);
}

void VoiceTestDialog::postRender()
{
    QMetaObject::invokeMethod(
        this, [this] { renderRecognitionText(m_recognizedText); }, Qt::QueuedConnection);
}

void VoiceTestDialog::recordingVolume(int level)
{
    ++m_levelCount;
    const qint64 t = now();
    if (shared().volumeThrottle >= 0 && t - shared().volumeThrottle < VolumeThrottleMs)
        return;
    shared().volumeThrottle = t;
    m_currentDb = level;
    const double v = qBound(0.0, (double(level) - 30.0) / 60.0, 1.0);
    m_volumeHistory.append(v);
    const int limit = m_volumeFrame->width() / 6;
    while (m_volumeHistory.size() > limit && !m_volumeHistory.isEmpty())
        m_volumeHistory.removeFirst();
    m_volumeFrame->update();
    if (level != shared().lastTitleDb) {
        shared().lastTitleDb = level;
        setWindowTitle(titleText(level));
    }
}

void VoiceTestDialog::updateVolumeLevel()
{
    m_volumeHistory.append(0.0);
    const int limit = m_volumeFrame->width() / 4;
    while (m_volumeHistory.size() > limit && !m_volumeHistory.isEmpty())
        m_volumeHistory.removeFirst();
    m_volumeFrame->update();
}

bool VoiceTestDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_volumeFrame && event->type() == QEvent::Paint) {
        paintMeter();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void VoiceTestDialog::paintMeter()
{
    QPainter painter(m_volumeFrame);
    const int w = m_volumeFrame->width();
    const int h = m_volumeFrame->height();

    QLinearGradient background(0, 0, 0, h);
    background.setColorAt(0, QColor(30, 30, 30, 255));
    background.setColorAt(1, QColor(20, 20, 20, 255));
    painter.fillRect(m_volumeFrame->rect(), background);

    painter.setPen(QPen(QColor(50, 50, 50, 80), 1, Qt::DotLine));
    const int step = h / 4;
    for (int y = step; step > 0 && y < h; y += step)
        painter.drawLine(0, y, w, y);
    for (int x = 50; x < w; x += 50)
        painter.drawLine(x, 0, x, h);

    QLinearGradient floor(0, h - 3, 0, h);
    floor.setColorAt(0, QColor(100, 100, 100, 40));
    floor.setColorAt(1, QColor(20, 20, 20, 0));
    painter.fillRect(QRect(QPoint(0, h - 3), QPoint(w - 1, h - 1)), floor);

    auto bar = [h](const QColor &top, const QColor &bottom) {
        QLinearGradient g(0, 0, 0, h);
        g.setColorAt(0, top);
        g.setColorAt(1, bottom);
        return g;
    };
    const QLinearGradient green = bar(QColor(0, 230, 118), QColor(0, 200, 83));
    const QLinearGradient yellow = bar(QColor(255, 235, 59), QColor(251, 192, 45));
    const QLinearGradient red = bar(QColor(255, 82, 82), QColor(213, 0, 0));

    const int n = m_volumeHistory.size();
    const int x0 = 6 * n - 2 < w ? (w - (6 * n - 2)) / 2 : 0;
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (int i = 0; i < n; ++i) {
        const double v = m_volumeHistory.at(i);
        const int x = x0 + 6 * i;
        const int barHeight = int(std::floor(v * h + 0.5));
        const int top = h - barHeight;
        if (barHeight <= 0)
            continue;
        const QLinearGradient &gradient = v < 0.3 ? green : (v < 0.7 ? yellow : red);
        QPainterPath path;
        path.addRoundedRect(QRectF(x, top, 4, barHeight), 2, 2);
        painter.fillPath(path, gradient);
        painter.setPen(QPen(QColor(255, 255, 255, 60), 1, Qt::SolidLine));
        painter.drawLine(x, top, x, h);
        if (barHeight > 5) {
            QRadialGradient glow(x + 2, top, 4);
            glow.setColorAt(0, QColor(255, 255, 255, 80));
            glow.setColorAt(1, QColor(255, 255, 255, 0));
            painter.fillRect(QRect(QPoint(x, top - 2), QPoint(x + 3, top + 1)), glow);
        }
    }

    painter.setPen(QPen(QColor(180, 180, 180, 255), 1, Qt::SolidLine));
    painter.setFont(QFont(QStringLiteral("Arial"), 8));
    painter.drawText(5, 15, QStringLiteral("90 dB"));
    painter.drawText(5, h / 2 + 5, QStringLiteral("60 dB"));
    painter.drawText(5, h - 5, QStringLiteral("30 dB"));
}

void VoiceTestDialog::initAudioDir()
{
    m_audioDirPath = AppHelper::GetAppDataPath() + QStringLiteral("/record/rawdata");
    if (!QDir(m_audioDirPath).exists()) {
        QDir().mkpath(m_audioDirPath);
        QLOG_DEBUG() << "创建音频文件目录: " + m_audioDirPath;
    }
    QLOG_DEBUG() << "音频文件目录: " + m_audioDirPath;
}

bool VoiceTestDialog::convertPcmToWav()
{
    // The PCM file may be the dump a capture still writes to.
    AppHelper::flushRawDataFiles();
    const QFileInfo pcm(m_pcmFilePath);
    if (m_pcmFilePath.isEmpty() || !pcm.isFile()) {
        QLOG_ERROR() << "PCM文件不存在: " + m_pcmFilePath;
        Toast::showTip(1, QStringLiteral("PCM文件不存在！"), 2000);
        return false;
    }
    // Only the suffix changes: a ".pcm" elsewhere in the path stays.
    m_wavFilePath = m_pcmFilePath.endsWith(QLatin1String(".pcm"))
                        ? m_pcmFilePath.left(m_pcmFilePath.size() - 4) + QStringLiteral(".wav")
                        : m_pcmFilePath + QStringLiteral(".wav");
    const QFileInfo wav(m_wavFilePath);
    if (wav.isFile() && wav.lastModified() >= pcm.lastModified()) {
        QLOG_DEBUG() << "WAV文件已存在且为最新: " + m_wavFilePath;
        return true;
    }
    WavHeader header;
    header.numChannels = 1;
    header.sampleRate = 16000;
    header.bitsPerSample = 16;
    if (!MediaHelper::pcmToWav(header, m_pcmFilePath, m_wavFilePath)) {
        QLOG_ERROR() << "PCM转WAV失败: " + m_pcmFilePath;
        Toast::showTip(1, QStringLiteral("PCM转WAV失败！"), 2000);
        return false;
    }
    QLOG_DEBUG() << "PCM转WAV成功: " + m_wavFilePath;
    return true;
}

void VoiceTestDialog::on_playButton_clicked()
{
    if (m_pcmFilePath.isEmpty()) {
        QFile *dump = AppHelper::rawDataFile(1);
        if (!dump || !dump->isOpen()) {
            QLOG_WARN() << "没有可用的录音文件";
            Toast::showTip(1, uiText(QStringLiteral("no_audio_file")), 2000);
            return;
        }
        m_pcmFilePath = dump->fileName();
        QLOG_DEBUG() << "获取到PCM文件: " + m_pcmFilePath;
    }
    if (convertPcmToWav()) {
        QLOG_DEBUG() << "开始播放WAV文件: " + m_wavFilePath;
        m_mediaPlayer->setMedia(QUrl::fromLocalFile(m_wavFilePath));
        m_mediaPlayer->play();
        setPlayingState(true);
    } else {
        QLOG_ERROR() << "无法播放音频，PCM转WAV失败";
        Toast::showTip(1, uiText(QStringLiteral("pcm_convert_failed")), 2000);
    }
}

void VoiceTestDialog::setPlayingState(bool playing)
{
    m_playButton->setText(QStringLiteral("播放录音"));
    m_playButton->setStyleSheet(QLatin1String(playing ? kPlayingStyle : kNotPlayingStyle));
    m_clearButton->setEnabled(!playing);
    m_playButton->setEnabled(!playing);
}

void VoiceTestDialog::onMediaPlayerStateChanged(QMediaPlayer::State state)
{
    QLOG_DEBUG() << "媒体播放器状态变化: " << enumName("State", state);
    if (state == QMediaPlayer::PlayingState)
        setPlayingState(true);
    else
        setPlayingState(false);
}

void VoiceTestDialog::onMediaPlayerError(QMediaPlayer::Error error)
{
    const QString text = m_mediaPlayer ? m_mediaPlayer->errorString() : QString();
    QLOG_ERROR() << "媒体播放错误: "
                 << QStringLiteral("QMediaPlayer::%1").arg(QLatin1String(enumName("Error", error))) << " - "
                 << text;
    Toast::showTip(1, QStringLiteral("%1: %2").arg(uiText(QStringLiteral("play_failed")), text), 2000);
    setPlayingState(false);
}

void VoiceTestDialog::on_clearButton_clicked()
{
    m_recognizedText.clear();
    m_firstTextReceived = false;
    if (m_engineConnected && metricsRunning()) {
        m_firstTextTimeMs = 0;
        updateEngineStatusLabel();
    }
    showInfoWithResult();
}

void VoiceTestDialog::on_openAudioDirButton_clicked()
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(m_audioDirPath));
    QLOG_DEBUG() << "打开音频文件目录: " + m_audioDirPath;
}

void VoiceTestDialog::on_viewLogButton_clicked()
{
    if (!QFileInfo(m_logFilePath).isFile()) {
        QLOG_WARN() << "日志文件不存在: " + m_logFilePath;
        Toast::showTip(1, uiText(QStringLiteral("log_not_exist")), 2000);
        return;
    }
    repairLogEncoding(m_logFilePath);
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(m_logFilePath))) {
        QLOG_DEBUG() << "已打开语音测试日志: " + m_logFilePath;
    } else {
        QLOG_ERROR() << "无法打开语音测试日志: " + m_logFilePath;
        Toast::showTip(1, uiText(QStringLiteral("cannot_open_log")), 2000);
    }
}

void VoiceTestDialog::closeEvent(QCloseEvent *event)
{
    cleanUp();
    event->accept();
    QDialog::closeEvent(event);
}

void VoiceTestDialog::done(int result)
{
    cleanUp();
    QDialog::done(result);
}

void VoiceTestDialog::cleanUp()
{
    if (m_cleanedUp)
        return;
    m_cleanedUp = true;
    QLOG_DEBUG() << "VoiceTestDialog::closeEvent() - 开始清理资源";
    if (m_asrEngine) {
        disconnect(m_asrEngine.data(), &IAsrEngine::stateCheckCompleted, this,
                   &VoiceTestDialog::onEngineStateCheckCompleted);
        m_asrEngine->enableStateCheck(false, 5000);
        m_asrEngine = nullptr;
    }
    if (m_mediaPlayer) {
        m_mediaPlayer->stop();
        disconnect(m_mediaPlayer, nullptr, this, nullptr);
    }
    m_metricsStart = -1;
    m_labelTimer->stop();
    if (!m_logFilePath.isEmpty())
        appendLog(QStringLiteral("[%1] [INFO] %2\n")
                      .arg(logTime(), uiText(QStringLiteral("voice_test_dialog_closed"))));
    QLOG_DEBUG() << "VoiceTestDialog::closeEvent() - 资源清理完成";
}
