#include "form/tester/MultiLogMonitorWidget.h"

#include "QsLog.h"
#include "form/tester/HighlightItemDelegate.h"
#include "form/tester/LogDetailDialog.h"
#include "form/tester/LogMessageModel.h"
#include "util/AppHelper.h"
#include "util/LogFollower.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const char *const kMultiLogEditStyle =
    "QLineEdit {    border: 1px solid #dcdcdc;    border-radius: 3px;    padding: 3px;  "
    "  background-color: white;}QLineEdit:focus {    border-color: #0078d7;}";
const char *const kTimeFormat = "yyyy-MM-dd hh:mm:ss.zzz";
const char *const kInternalSource = "Internal";

// Process-wide state of the view refresh and of the user's scrolling.
QElapsedTimer &lastRefresh()
{
    static QElapsedTimer timer;
    return timer;
}
QElapsedTimer &lastScroll()
{
    static QElapsedTimer timer;
    return timer;
}
QElapsedTimer &sliderLastHeld()
{
    static QElapsedTimer timer;
    return timer;
}
bool s_userScrolling = false;

// A time stamp in one of the fixed formats "yyyy-MM-dd[ T]hh:mm:ss[.zzz]", read by position;
// anything else goes to QDateTime::fromString, which gives the same result far more slowly.
QDateTime timestampFromText(const QString &text, const QString &format)
{
    if (text.size() != format.size() || (text.size() != 19 && text.size() != 23))
        return QDateTime::fromString(text, format);
    for (int at = 0; at < text.size(); ++at) {
        const bool separator = at == 4 || at == 7 || at == 10 || at == 13 || at == 16 || at == 19;
        const QChar c = text.at(at);
        if (separator ? c != format.at(at) : (c < QLatin1Char('0') || c > QLatin1Char('9')))
            return QDateTime::fromString(text, format);
    }
    const auto number = [&text](int from, int length) { return text.midRef(from, length).toInt(); };
    const QDate date(number(0, 4), number(5, 2), number(8, 2));
    const QTime time(number(11, 2), number(14, 2), number(17, 2), text.size() == 23 ? number(20, 3) : 0);
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time);
}

} // namespace

LogFileReaderTask::LogFileReaderTask(const QSharedPointer<LogFollower> &follower, const QString &logName,
                                     int generation, MultiLogMonitorWidget *widget)
    : m_follower(follower), m_logName(logName), m_generation(generation), m_widget(widget)
{}

void LogFileReaderTask::run()
{
    // The follower is this task's alone while it runs: the widget starts one read per file.
    const QStringList lines = m_follower->readNext(MaxLines);
    const qint64 position = m_follower->position();
    const bool failed = m_follower->lastReadFailed();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [widget = m_widget, name = m_logName, generation = m_generation, lines, position, failed]() {
            if (!widget)
                return;
            // Lines read before the file was emptied are not handed back.
            const bool current = widget->m_logFiles.value(name).generation == generation;
            if (!failed && current) {
                if (!lines.isEmpty())
                    QMetaObject::invokeMethod(widget, "processLogFileData", Qt::DirectConnection,
                                              Q_ARG(QString, name), Q_ARG(QStringList, lines),
                                              Q_ARG(qint64, position));
                else
                    QMetaObject::invokeMethod(widget, "updateFilePosition", Qt::DirectConnection,
                                              Q_ARG(QString, name), Q_ARG(qint64, position));
            }
            // The hand-back may have let the event loop run: the widget may be gone since. A full
            // batch may have left lines behind: the next one is read at once.
            if (widget)
                widget->readFinished(name, !failed && current && lines.size() >= MaxLines);
        },
        Qt::QueuedConnection);
}

MultiLogMonitorWidget::MultiLogMonitorWidget(QWidget *parent) : QWidget(parent)
{
    m_fileWatcher = new QFileSystemWatcher(this);
    m_model = new LogMessageModel(this);

    m_levelColors.insert(LogMessage::Trace, QColor(QStringLiteral("#606060")));
    m_levelColors.insert(LogMessage::Debug, QColor(QStringLiteral("#202020")));
    m_levelColors.insert(LogMessage::Info, QColor(QStringLiteral("#000000")));
    m_levelColors.insert(LogMessage::Warning, QColor(QStringLiteral("#FFA500")));
    m_levelColors.insert(LogMessage::Error, QColor(QStringLiteral("#FF0000")));
    m_levelColors.insert(LogMessage::Fatal, QColor(QStringLiteral("#8B0000")));
    m_levelColors.insert(LogMessage::Unknown, QColor(QStringLiteral("#A0A0A0")));

    setupUi();

    m_delegate = new HighlightItemDelegate(this);
    m_listView->setItemDelegate(m_delegate);

    connect(m_fileWatcher, &QFileSystemWatcher::fileChanged, this, &MultiLogMonitorWidget::onLogFileChanged);
    connect(m_filterEdit, &QLineEdit::textChanged, this, &MultiLogMonitorWidget::setFilterText);
    connect(m_highlightEdit, &QLineEdit::textChanged, this, &MultiLogMonitorWidget::setHighlightText);
    connect(m_clearButton, &QPushButton::clicked, this, &MultiLogMonitorWidget::clearMessages);
    connect(m_reloadButton, &QPushButton::clicked, this, &MultiLogMonitorWidget::reloadCurrentLog);
    connect(m_collectButton, &QPushButton::clicked, this, &MultiLogMonitorWidget::collectLogData);
    connect(m_truncateButton, &QPushButton::clicked, this, &MultiLogMonitorWidget::clearLogFiles);

    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setSingleShot(true);
    connect(m_refreshTimer, &QTimer::timeout, this, &MultiLogMonitorWidget::updateMessageView);

    // A small pool of the monitor's own: the program-wide pool is left as it is.
    m_pool = new QThreadPool(this);
    m_pool->setMaxThreadCount(ReaderThreads);

    m_listView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_listView, &QListView::customContextMenuRequested, this,
            &MultiLogMonitorWidget::onCustomContextMenuRequested);
}

MultiLogMonitorWidget::~MultiLogMonitorWidget()
{
    // Tasks still queued are dropped; a running one ends and its hand-back finds no widget.
    m_pool->clear();
    m_pool->waitForDone();
}

void MultiLogMonitorWidget::setupUi()
{
    m_mainLayout = new QVBoxLayout(this);

    auto *filterRow = new QHBoxLayout;
    m_filterEdit = new QLineEdit(this);
    m_filterEdit->setObjectName(QStringLiteral("filterEdit"));
    m_filterEdit->setPlaceholderText(tr("输入过滤文本"));
    m_highlightEdit = new QLineEdit(this);
    m_highlightEdit->setObjectName(QStringLiteral("highlightEdit"));
    m_highlightEdit->setPlaceholderText(tr("输入要高亮的文本"));
    filterRow->addWidget(new QLabel(tr("过滤:"), this));
    filterRow->addWidget(m_filterEdit);
    filterRow->addSpacing(20);
    filterRow->addWidget(new QLabel(tr("高亮文本:"), this));
    filterRow->addWidget(m_highlightEdit);
    filterRow->addStretch();
    m_mainLayout->addLayout(filterRow);

    auto *group = new QGroupBox(tr("过滤器"), this);
    auto *groupLayout = new QVBoxLayout(group);
    auto *levelRow = new QHBoxLayout;
    levelRow->addWidget(new QLabel(tr("日志级别:"), group));
    const QStringList levelCaptions{tr("跟踪"), tr("调试"), tr("信息"), tr("警告"), tr("错误"), tr("致命")};
    for (int i = 0; i < levelCaptions.size(); ++i) {
        const int level = i + 1;
        auto *box = new QCheckBox(levelCaptions.at(i), group);
        box->setObjectName(QStringLiteral("levelCheckBox%1").arg(level));
        box->setChecked(false);
        box->setEnabled(false);
        connect(box, &QCheckBox::toggled, this, [this, level](bool checked) {
            if (checked)
                m_enabledLevels.insert(level);
            else
                m_enabledLevels.remove(level);
            m_filterIndexDirty = true;
            updateMessageView();
        });
        m_levelCheckBoxes << box;
        levelRow->addWidget(box);
    }
    auto *levelSwitch = new QCheckBox(tr("启用"), group);
    levelSwitch->setObjectName(QStringLiteral("levelSwitch"));
    connect(levelSwitch, &QCheckBox::toggled, this, [this](bool checked) {
        m_levelFilterEnabled = checked;
        for (QCheckBox *box : qAsConst(m_levelCheckBoxes))
            box->setEnabled(checked);
        m_filterIndexDirty = true;
        updateMessageView();
    });
    levelRow->addWidget(levelSwitch);
    levelRow->addStretch();
    groupLayout->addLayout(levelRow);

    auto *sourceRow = new QHBoxLayout;
    sourceRow->addWidget(new QLabel(tr("日志源:"), group));
    m_sourceContainer = new QWidget(group);
    auto *containerLayout = new QHBoxLayout(m_sourceContainer);
    containerLayout->setContentsMargins(0, 0, 0, 0);
    containerLayout->setSpacing(5);
    sourceRow->addWidget(m_sourceContainer);
    m_sourceSwitch = new QCheckBox(tr("启用"), group);
    m_sourceSwitch->setObjectName(QStringLiteral("sourceSwitch"));
    m_sourceSwitch->setChecked(m_sourceFilterEnabled);
    connect(m_sourceSwitch, &QCheckBox::toggled, this, [this](bool checked) {
        m_sourceFilterEnabled = checked;
        for (QCheckBox *box : qAsConst(m_sourceCheckBoxes))
            box->setEnabled(checked);
        m_filterIndexDirty = true;
        updateMessageView();
    });
    sourceRow->addWidget(m_sourceSwitch);
    sourceRow->addStretch();
    groupLayout->addLayout(sourceRow);
    m_mainLayout->addWidget(group);

    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    m_collectButton = new QPushButton(tr("采集数据"), this);
    m_collectButton->setObjectName(QStringLiteral("collectButton"));
    m_reloadButton = new QPushButton(tr("重新读取"), this);
    m_reloadButton->setObjectName(QStringLiteral("reloadButton"));
    m_clearButton = new QPushButton(tr("清除历史"), this);
    m_clearButton->setObjectName(QStringLiteral("clearButton"));
    m_truncateButton = new QPushButton(tr("日志清空"), this);
    m_truncateButton->setObjectName(QStringLiteral("truncateButton"));
    buttonRow->addWidget(m_collectButton);
    buttonRow->addWidget(m_reloadButton);
    buttonRow->addWidget(m_clearButton);
    buttonRow->addWidget(m_truncateButton);
    m_mainLayout->addLayout(buttonRow);

    m_listView = new QListView(this);
    m_listView->setObjectName(QStringLiteral("listView"));
    m_listView->setModel(m_model);
    m_listView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_listView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_listView->setAlternatingRowColors(true);
    m_listView->setUniformItemSizes(true);
    m_listView->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_listView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    connect(m_listView, &QListView::doubleClicked, this, &MultiLogMonitorWidget::onMessageDoubleClicked);
    // The selected row's source is the one reload and the open buttons act on.
    connect(m_listView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                if (current.isValid() && current.row() < m_model->messages().size())
                    onLogSourceChanged(m_model->messages().at(current.row()).source);
            });
    m_mainLayout->addWidget(m_listView);

    m_filterEdit->setStyleSheet(QLatin1String(kMultiLogEditStyle));
    m_highlightEdit->setStyleSheet(QLatin1String(kMultiLogEditStyle));
}

int MultiLogMonitorWidget::parseLogLevel(const QString &line)
{
    // In the logger's own line form the level field decides.
    static const QRegularExpression loggerForm(
        QStringLiteral("^\\[(TRACE|DEBUG|INFO |WARN |ERROR|FATAL) "
                       "\\d{4,}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{3} \\] "));
    if (loggerForm.match(line).hasMatch()) {
        bool ok = false;
        const QsLogging::Level level = QsLogging::Logger::levelFromLogMessage(line.mid(1), &ok);
        if (ok)
            return int(level) + 1;
    }
    static const QMap<QString, int> words{
        {QStringLiteral("TRACE"), 1}, {QStringLiteral("DEBUG"), 2},   {QStringLiteral("INFO"), 3},
        {QStringLiteral("WARN"), 4},  {QStringLiteral("WARNING"), 4}, {QStringLiteral("ERROR"), 5},
        {QStringLiteral("FATAL"), 6},
    };
    for (auto it = words.constBegin(); it != words.constEnd(); ++it) {
        if (line.contains(it.key(), Qt::CaseInsensitive))
            return it.value();
    }
    return LogMessage::Unknown;
}

bool MultiLogMonitorWidget::parseTimestamp(const QString &line, QDateTime &timestamp)
{
    static const QList<QPair<QRegularExpression, QString>> patterns{
        {QRegularExpression(QStringLiteral("\\[(\\d{4}-\\d{2}-\\d{2}\\s+\\d{2}:\\d{2}:\\d{2})\\]")),
         QStringLiteral("yyyy-MM-dd hh:mm:ss")},
        {QRegularExpression(QStringLiteral("\\[(\\d{4}-\\d{2}-\\d{2}\\s+\\d{2}:\\d{2}:\\d{2}\\.\\d{3})\\]")),
         QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")},
        {QRegularExpression(
             QStringLiteral("\\[\\w+\\s+(\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{3})\\s*\\]")),
         QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz")},
        {QRegularExpression(QStringLiteral("(\\d{4}-\\d{2}-\\d{2}\\s+\\d{2}:\\d{2}:\\d{2}\\.\\d{3})")),
         QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")},
        {QRegularExpression(QStringLiteral("(\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{3})")),
         QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz")},
        {QRegularExpression(
             QStringLiteral("\\[\\w+\\]\\[(\\d{4}-\\d{2}-\\d{2}\\s+\\d{2}:\\d{2}:\\d{2}\\.\\d{3})\\]")),
         QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")},
    };
    for (const auto &pattern : patterns) {
        const QRegularExpressionMatch match = pattern.first.match(line);
        if (!match.hasMatch())
            continue;
        timestamp = timestampFromText(match.captured(1), pattern.second);
        if (timestamp.isValid())
            return true;
    }
    return false;
}

QString MultiLogMonitorWidget::levelToString(int level)
{
    switch (level) {
    case LogMessage::Trace:
        return QStringLiteral("TRACE");
    case LogMessage::Debug:
        return QStringLiteral("DEBUG");
    case LogMessage::Info:
        return QStringLiteral("INFO");
    case LogMessage::Warning:
        return QStringLiteral("WARNING");
    case LogMessage::Error:
        return QStringLiteral("ERROR");
    case LogMessage::Fatal:
        return QStringLiteral("FATAL");
    default:
        return QStringLiteral("UNKNOWN");
    }
}

int MultiLogMonitorWidget::sourceLineOf(const LogMessage &message)
{
    static const QRegularExpression header(
        QStringLiteral("\\[\\w+\\s+[\\d\\-T:.]+\\s*\\]\\s*([\\w\\.\\\\\\/]+)\\s*@\\s*(\\d+)"));
    static const QRegularExpression anywhere(
        QStringLiteral("([\\w\\.\\\\\\/]+\\.(?:cpp|h|hpp|c|cc))\\s*@\\s*(\\d+)"));
    QRegularExpressionMatch match = header.match(message.message);
    QString prefix = QStringLiteral("找到源文件信息: ");
    if (!match.hasMatch()) {
        match = anywhere.match(message.message);
        prefix = QStringLiteral("找到源文件路径: ");
    }
    if (!match.hasMatch())
        return 1;
    QLOG_TRACE().noquote().nospace() << prefix + match.captured(1) + QStringLiteral(" @ 行号: ") +
                                            match.captured(2);
    return match.captured(2).toInt();
}

QColor MultiLogMonitorWidget::colorForLevel(int level) const
{
    return m_levelColors.value(level, QColor(QStringLiteral("#000000")));
}

void MultiLogMonitorWidget::setLevelColor(int level, const QColor &color)
{
    m_levelColors.insert(level, color);
    m_filterIndexDirty = true;
    updateMessageView();
}

bool MultiLogMonitorWidget::matchesFilter(const LogMessage &message) const
{
    if (m_sourceFilterEnabled && !m_enabledSources.contains(message.source))
        return false;
    if (m_levelFilterEnabled && !m_enabledLevels.contains(message.level))
        return false;
    if (!m_filterText.isEmpty()) {
        if (message.message.contains(m_filterText, Qt::CaseInsensitive))
            return true;
        const QString head = QStringLiteral("[%1][%2]")
                                 .arg(message.source)
                                 .arg(message.timestamp.toString(QLatin1String(kTimeFormat)));
        return head.contains(m_filterText, Qt::CaseInsensitive);
    }
    return true;
}

void MultiLogMonitorWidget::rebuildFilterIndex()
{
    QElapsedTimer timer;
    timer.start();
    m_filterIndex.clear();
    m_filterIndex.reserve(m_allMessages.size());
    for (int i = 0; i < m_allMessages.size(); ++i) {
        if (matchesFilter(m_allMessages.at(i)))
            m_filterIndex.append(i);
    }
    m_filterIndexDirty = false;
    if (timer.elapsed() > 100)
        QLOG_TRACE().noquote().nospace()
            << QStringLiteral("重建过滤索引耗时: ") << timer.elapsed() << QStringLiteral("ms, 消息总数: ")
            << m_allMessages.size() << QStringLiteral(", 匹配消息: ") << m_filterIndex.size();
}

LogMessage MultiLogMonitorWidget::makeMessage(const QString &line, const QString &logName) const
{
    LogMessage message;
    message.message = line;
    message.source = logName;
    message.level = parseLogLevel(line);
    message.color = colorForLevel(message.level);
    if (!parseTimestamp(line, message.timestamp))
        message.timestamp = QDateTime::currentDateTime();
    return message;
}

void MultiLogMonitorWidget::trimHistory()
{
    if (m_allMessages.size() > MaxHistory)
        m_allMessages.erase(m_allMessages.begin(), m_allMessages.end() - MaxHistory);
}

void MultiLogMonitorWidget::addLogFile(const QString &logName, const QString &filePath)
{
    const QString appDir = AppHelper::getAppDir();
    QString resolved;
    const QStringList candidates{appDir + filePath, appDir + QStringLiteral("/../") + filePath, filePath};
    for (const QString &candidate : candidates) {
        if (QFileInfo::exists(candidate)) {
            resolved = candidate;
            break;
        }
    }
    if (resolved.isEmpty()) {
        QLOG_DEBUG().noquote().nospace() << QStringLiteral("日志文件不存在: ") + filePath;
        return;
    }
    if (m_logFiles.contains(logName))
        return;
    LogFileInfo info;
    info.filePath = resolved;
    info.follower.reset(new LogFollower(resolved));
    m_logFiles.insert(logName, info);
    m_fileWatcher->addPath(resolved);
    if (!m_sourceCheckBoxes.contains(logName))
        addSourceCheckBox(logName);
    loadLogFile(logName);
}

void MultiLogMonitorWidget::addLogFiles(const QMap<QString, QString> &files)
{
    for (auto it = files.constBegin(); it != files.constEnd(); ++it)
        addLogFile(it.key(), it.value());
}

void MultiLogMonitorWidget::addSourceCheckBox(const QString &logName)
{
    auto *box = new QCheckBox(logName, m_sourceContainer);
    box->setObjectName(QStringLiteral("source_") + logName);
    box->setChecked(true);
    box->setEnabled(m_sourceFilterEnabled);
    m_sourceCheckBoxes.insert(logName, box);
    m_sourceContainer->layout()->addWidget(box);
    connect(box, &QCheckBox::toggled, this, [this, logName](bool checked) {
        if (checked)
            m_enabledSources.insert(logName);
        else
            m_enabledSources.remove(logName);
        m_filterIndexDirty = true;
        updateMessageView();
    });
    m_enabledSources.insert(logName);
}

void MultiLogMonitorWidget::removeLogFile(const QString &logName)
{
    const auto it = m_logFiles.find(logName);
    if (it == m_logFiles.end())
        return;
    m_fileWatcher->removePath(it->filePath);
    if (it->reading)
        m_pool->waitForDone();
    m_logFiles.erase(it);
    if (QCheckBox *box = m_sourceCheckBoxes.take(logName))
        delete box;
}

void MultiLogMonitorWidget::loadLogFile(const QString &logName)
{
    const auto it = m_logFiles.find(logName);
    if (it == m_logFiles.end())
        return;
    // The follower is read on the GUI thread here: no task may hold it meanwhile.
    if (it->reading)
        m_pool->waitForDone();
    // Only the tail the history can keep is read.
    const QStringList lines = it->follower->readLast(MaxHistory);
    if (it->follower->lastReadFailed())
        return;
    for (const QString &line : lines) {
        LogMessage message;
        message.message = line;
        message.source = logName;
        message.level = parseLogLevel(line);
        message.color = colorForLevel(message.level);
        if (parseTimestamp(line, message.timestamp)) {
            const auto at = std::lower_bound(
                m_allMessages.begin(), m_allMessages.end(), message.timestamp,
                [](const LogMessage &held, const QDateTime &time) { return held.timestamp < time; });
            m_allMessages.insert(at, message);
        } else {
            message.timestamp = QDateTime::currentDateTime();
            m_allMessages.append(message);
        }
        trimHistory();
    }
    it->position = it->follower->position();
    m_filterIndexDirty = true;
    if (logName == m_currentSource)
        updateMessageView();
}

QStringList MultiLogMonitorWidget::watchedFiles() const
{
    return m_fileWatcher->files();
}

bool MultiLogMonitorWidget::isReading() const
{
    for (const LogFileInfo &info : m_logFiles) {
        if (info.reading)
            return true;
    }
    return false;
}

bool MultiLogMonitorWidget::startRead(const QString &logName)
{
    const auto it = m_logFiles.find(logName);
    if (it == m_logFiles.end())
        return false;
    if (it->reading) {
        it->readAgain = true;
        return true;
    }
    it->reading = true;
    it->readAgain = false;
    m_pool->start(new LogFileReaderTask(it->follower, logName, it->generation, this));
    return true;
}

void MultiLogMonitorWidget::readFinished(const QString &logName, bool more)
{
    const auto it = m_logFiles.find(logName);
    if (it == m_logFiles.end())
        return;
    it->reading = false;
    const bool again = it->readAgain || more;
    // The watcher drops a file that was renamed or deleted: the file now at the path is watched.
    if (QFileInfo::exists(it->filePath) && !m_fileWatcher->files().contains(it->filePath))
        m_fileWatcher->addPath(it->filePath);
    if (again)
        startRead(logName);
}

void MultiLogMonitorWidget::onLogFileChanged(const QString &path)
{
    for (auto it = m_logFiles.constBegin(); it != m_logFiles.constEnd(); ++it) {
        if (it->filePath == path) {
            startRead(it.key());
            return;
        }
    }
}

void MultiLogMonitorWidget::collectLogData()
{
    const QString start = QStringLiteral("开始采集日志数据...");
    QLOG_TRACE().noquote().nospace() << start;
    addInternalMessage(tr("开始采集日志数据..."), 4);
    int started = 0;
    for (auto it = m_logFiles.constBegin(); it != m_logFiles.constEnd(); ++it) {
        if (startRead(it.key()))
            ++started;
    }
    if (started > 0)
        addInternalMessage(QStringLiteral("已启动 %1 个文件采集任务").arg(started), 4);
    else
        addInternalMessage(QStringLiteral("没有可采集的日志文件"), 4);
}

void MultiLogMonitorWidget::processLogFileData(const QString &logName, const QStringList &lines,
                                               qint64 newPosition)
{
    {
        QMutexLocker lock(&m_dataMutex);
        if (m_isProcessing) {
            m_pendingData.append({logName, lines, newPosition});
            return;
        }
        m_isProcessing = true;
    }
    const QPointer<MultiLogMonitorWidget> self(this);
    const auto it = m_logFiles.find(logName);
    if (it != m_logFiles.end())
        it->position = newPosition;
    if (!lines.isEmpty()) {
        addInternalMessage(QStringLiteral("采集到 %1 条日志（来源：%2）").arg(lines.size()).arg(logName), 4);
        processNewLogLines(lines, logName);
        if (!self)
            return;
    }
    processPendingLogData();
}

void MultiLogMonitorWidget::processPendingLogData()
{
    const QPointer<MultiLogMonitorWidget> self(this);
    for (;;) {
        PendingLogData entry;
        {
            QMutexLocker lock(&m_dataMutex);
            if (m_pendingData.isEmpty()) {
                m_isProcessing = false;
                return;
            }
            entry = m_pendingData.takeFirst();
        }
        const auto it = m_logFiles.find(entry.logName);
        if (it != m_logFiles.end())
            it->position = entry.newPosition;
        processNewLogLines(entry.lines, entry.logName);
        if (!self)
            return;
    }
}

void MultiLogMonitorWidget::updateFilePosition(const QString &logName, qint64 newPosition)
{
    const auto it = m_logFiles.find(logName);
    if (it != m_logFiles.end())
        it->position = newPosition;
}

void MultiLogMonitorWidget::processNewLogLines(const QStringList &lines, const QString &logName)
{
    if (lines.isEmpty())
        return;
    QElapsedTimer timer;
    timer.start();
    if (m_listView->verticalScrollBar()->isSliderDown()) {
        s_userScrolling = true;
        sliderLastHeld().start();
    } else if (s_userScrolling && (!sliderLastHeld().isValid() || sliderLastHeld().elapsed() >= 500)) {
        s_userScrolling = false;
    }
    const QPointer<MultiLogMonitorWidget> self(this);
    for (int from = 0; from < lines.size(); from += BatchSize) {
        const int to = qMin(lines.size(), from + BatchSize);
        for (int i = from; i < to; ++i)
            m_allMessages.append(makeMessage(lines.at(i), logName));
        trimHistory();
        m_filterIndexDirty = true;
        if (m_batchTurnMs == 0 || timer.elapsed() > m_batchTurnMs) {
            QCoreApplication::processEvents();
            if (!self)
                return;
            timer.restart();
        }
    }
    if (!s_userScrolling && !m_refreshTimer->isActive())
        m_refreshTimer->start(NewLinesDelayMs);
}

void MultiLogMonitorWidget::scheduleRefresh(int ms)
{
    if (!m_refreshTimer->isActive())
        m_refreshTimer->start(ms);
}

QList<LogMessage> MultiLogMonitorWidget::shownMessages() const
{
    return m_model->messages();
}

void MultiLogMonitorWidget::updateMessageView()
{
    if (lastRefresh().isValid() && lastRefresh().elapsed() < ThrottleMs) {
        scheduleRefresh(int(ThrottleMs - lastRefresh().elapsed()));
        return;
    }
    lastRefresh().start();
    if (m_filterIndexDirty)
        rebuildFilterIndex();
    // The newest matches, in history order.
    QList<LogMessage> shown;
    shown.reserve(MaxShown);
    for (int i = m_filterIndex.size() - 1; i >= 0 && shown.size() < MaxShown; --i) {
        const int position = m_filterIndex.at(i);
        if (position >= 0 && position < m_allMessages.size())
            shown.prepend(m_allMessages.at(position));
    }
    if (!shown.isEmpty() && shown.size() < 200)
        std::sort(shown.begin(), shown.end(),
                  [](const LogMessage &a, const LogMessage &b) { return a.timestamp < b.timestamp; });
    m_model->setMessages(shown);
    m_listView->viewport()->update();
    if (!lastScroll().isValid()) {
        lastScroll().start();
    } else if (lastScroll().elapsed() > ScrollEveryMs && !shown.isEmpty()) {
        QMetaObject::invokeMethod(m_listView, "scrollToBottom", Qt::QueuedConnection);
        lastScroll().start();
    }
}

void MultiLogMonitorWidget::addInternalMessage(const QString &text, int kind)
{
    static const QMap<int, QPair<int, QString>> kinds{
        {1, {LogMessage::Error, QStringLiteral("[错误] ")}},
        {2, {LogMessage::Warning, QStringLiteral("[警告] ")}},
        {3, {LogMessage::Debug, QStringLiteral("[调试] ")}},
        {4, {LogMessage::Info, QStringLiteral("[信息] ")}},
    };
    const QPair<int, QString> entry = kinds.value(kind, {LogMessage::Unknown, QStringLiteral("[日志] ")});
    LogMessage message;
    message.timestamp = QDateTime::currentDateTime();
    message.message = entry.second + text;
    message.source = QLatin1String(kInternalSource);
    message.level = entry.first;
    message.color = colorForLevel(entry.first);
    m_allMessages.append(message);
    trimHistory();
    m_filterIndexDirty = true;
    updateMessageView();
    m_listView->scrollToBottom();
}

void MultiLogMonitorWidget::setFilterText(const QString &text)
{
    if (text == m_filterText)
        return;
    m_filterText = text;
    m_filterIndexDirty = true;
    m_refreshTimer->start(FilterDelayMs);
}

void MultiLogMonitorWidget::setHighlightText(const QString &text)
{
    if (text == m_highlightText)
        return;
    m_highlightText = text;
    m_delegate->setHighlightText(text);
    m_listView->viewport()->update();
    m_listView->repaint();
}

void MultiLogMonitorWidget::resetFilters()
{
    m_filterText.clear();
    m_enabledLevels = {1, 2, 3, 4, 5, 6};
    m_levelFilterEnabled = false;
    m_filterIndexDirty = true;
    updateMessageView();
}

void MultiLogMonitorWidget::clearMessages()
{
    m_allMessages.clear();
    m_filterIndex.clear();
    m_filterIndexDirty = false;
    m_model->clear();
}

void MultiLogMonitorWidget::reloadCurrentLog()
{
    if (!m_currentSource.isEmpty())
        loadLogFile(m_currentSource);
}

void MultiLogMonitorWidget::openCurrentLog()
{
    const auto it = m_logFiles.constFind(m_currentSource);
    if (m_currentSource.isEmpty() || it == m_logFiles.constEnd())
        return;
    AppHelper::openLocalPath(it->filePath);
}

void MultiLogMonitorWidget::openCurrentLogDir()
{
    const auto it = m_logFiles.constFind(m_currentSource);
    if (m_currentSource.isEmpty() || it == m_logFiles.constEnd())
        return;
    AppHelper::openLocalPath(QFileInfo(it->filePath).absolutePath());
}

void MultiLogMonitorWidget::onLogSourceChanged(const QString &source)
{
    m_currentSource = source;
    updateMessageView();
}

void MultiLogMonitorWidget::clearLogFiles()
{
    const QMessageBox::StandardButton answer =
        QMessageBox::question(this, tr("确认清空"), tr("确定要清空所有日志文件吗？此操作无法撤销。"),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
    if (answer != QMessageBox::Yes)
        return;
    // No reader may hold a follower while the files are emptied.
    m_pool->waitForDone();
    QStringList failures;
    int emptied = 0;
    for (auto it = m_logFiles.begin(); it != m_logFiles.end(); ++it) {
        const QString path = it->filePath;
        const QFileInfo info(path);
        if (!info.exists() && !info.dir().exists()) {
            if (QDir().mkpath(info.absolutePath())) {
                QLOG_TRACE().noquote().nospace() << QStringLiteral("已创建目录: ") + info.absolutePath();
            } else {
                failures << path + QStringLiteral(" (无法创建目录)");
                continue;
            }
        }
        // Through the logger where it writes the file, so that its size count starts at 0.
        QString error;
        bool owned = false;
        bool ok = QsLogging::Logger::instance().truncateFile(path, &error, &owned);
        if (!owned) {
            QFile file(path);
            ok = file.open(QIODevice::WriteOnly | QIODevice::Truncate);
            error = file.errorString();
            file.close();
        }
        if (!ok) {
            failures << path + QStringLiteral(" (") + error + QLatin1Char(')');
            continue;
        }
        it->position = 0;
        ++it->generation;
        it->follower->rewind();
        ++emptied;
    }
    clearMessages();
    if (!failures.isEmpty()) {
        QMessageBox::warning(this, tr("部分清空成功"),
                             tr("已清空 %1 个日志文件，但以下文件清空失败：\n%2")
                                 .arg(emptied)
                                 .arg(failures.join(QLatin1Char('\n'))),
                             QMessageBox::Ok);
        QLOG_ERROR().noquote().nospace()
            << QStringLiteral("清空日志文件失败: ") + failures.join(QStringLiteral(", "));
    } else {
        QMessageBox::information(this, tr("清空完成"), tr("已成功清空 %1 个日志文件。").arg(emptied),
                                 QMessageBox::Ok);
    }
    addInternalMessage(tr("已手动清空所有日志文件"), 4);
}

QMenu *MultiLogMonitorWidget::createContextMenu()
{
    auto *menu = new QMenu(tr("日志操作菜单"), this);
    QAction *copy = menu->addAction(tr("复制选中日志"));
    copy->setObjectName(QStringLiteral("copyAction"));
    connect(copy, &QAction::triggered, this, &MultiLogMonitorWidget::copySelectedLogs);
    copy->setEnabled(m_listView->selectionModel() && m_listView->selectionModel()->hasSelection());
    return menu;
}

void MultiLogMonitorWidget::onCustomContextMenuRequested(const QPoint &pos)
{
    QMenu *menu = createContextMenu();
    menu->exec(m_listView->mapToGlobal(pos));
    delete menu;
}

void MultiLogMonitorWidget::copySelectedLogs()
{
    QModelIndexList indexes = m_listView->selectionModel()->selectedIndexes();
    if (indexes.isEmpty())
        return;
    std::sort(indexes.begin(), indexes.end(),
              [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    QString text;
    for (const QModelIndex &index : qAsConst(indexes)) {
        const QString row = index.data(Qt::DisplayRole).toString();
        if (!row.isEmpty())
            text += row + QLatin1Char('\n');
    }
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

void MultiLogMonitorWidget::onMessageDoubleClicked(const QModelIndex &index)
{
    if (!index.isValid() || index.row() >= m_model->messages().size())
        return;
    const LogMessage message = m_model->messages().at(index.row());
    const QString text = QStringLiteral("[%1]\n[%2]\n[%3]\n\n%4")
                             .arg(message.timestamp.toString(QLatin1String(kTimeFormat)))
                             .arg(message.source)
                             .arg(levelToString(message.level))
                             .arg(message.message);
    LogDetailDialog dialog(text, this);
    dialog.exec();
}
