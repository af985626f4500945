#include "form/tester/LogMonitorWidget.h"

#include "QsLog.h"
#include "form/tester/HighlightDelegate.h"
#include "util/AppHelper.h"
#include "util/LogFollower.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStringListModel>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const char *const kListStyle = "QListView {    background-color: #f5f5f5;    border: 1px solid #dcdcdc;    "
                               "border-radius: 3px;}QListView::item {    padding: 3px;}"
                               "QListView::item:selected {    background-color: #0078d7;    color: white;}"
                               "QListView::item:hover {    background-color: #e5f3ff;}";
const char *const kComboStyle =
    "QComboBox {    border: 1px solid #dcdcdc;    border-radius: 3px;    padding: 3px 15px 3px 3px;    "
    "background-color: white;}QComboBox:hover {    border-color: #0078d7;}QComboBox::drop-down {    "
    "border: none;    width: 20px;}QComboBox::down-arrow {    image: url(:/images/down_arrow.png);}";
const char *const kEditStyle =
    "QLineEdit {    border: 1px solid #dcdcdc;    border-radius: 3px;    padding: 3px;  "
    "  background-color: white;}QLineEdit:focus {    border-color: #0078d7;}";

bool fileExists(const QString &path)
{
    return QFileInfo(path).isFile();
}

} // namespace

LogMonitorWidget::LogMonitorWidget(QWidget *parent) : QWidget(parent)
{
    m_watcher = new QFileSystemWatcher(this);
    m_timer = new QTimer(this);
    m_model = new QStringListModel(this);

    setupUi();

    m_delegate = new HighlightDelegate(this);
    m_messageView->setItemDelegate(m_delegate);

    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &LogMonitorWidget::onLogFileChanged);
    connect(m_timer, &QTimer::timeout, this, &LogMonitorWidget::onCheckLogFile);
    connect(m_filterEdit, &QLineEdit::textChanged, this, &LogMonitorWidget::setFilterText);
    connect(m_highlightEdit, &QLineEdit::textChanged, this, &LogMonitorWidget::setHighlightText);
    connect(m_clearButton, &QPushButton::clicked, this, &LogMonitorWidget::clearMessages);
    connect(m_sourceCombo, &QComboBox::currentTextChanged, this, &LogMonitorWidget::onLogSourceChanged);
    connect(m_presetCombo, &QComboBox::currentTextChanged, this, &LogMonitorWidget::onFilterPresetChanged);
    connect(m_reloadButton, &QPushButton::clicked, this, &LogMonitorWidget::reloadCurrentLog);
    connect(m_openFileButton, &QPushButton::clicked, this, &LogMonitorWidget::openCurrentLog);
    connect(m_openDirButton, &QPushButton::clicked, this, &LogMonitorWidget::openCurrentLogDir);
    connect(m_startButton, &QPushButton::clicked, this, [this] { setListening(true); });
    connect(m_stopButton, &QPushButton::clicked, this, [this] { setListening(false); });

    addFilterPreset(tr("全部"), QString());
    addFilterPreset(tr("错误"), QStringLiteral("error"));
    addFilterPreset(tr("警告"), QStringLiteral("warning"));
    addFilterPreset(tr("信息"), QStringLiteral("info"));
    addFilterPreset(tr("调试"), QStringLiteral("debug"));

    updateButtonStates();
}

LogMonitorWidget::~LogMonitorWidget()
{
    m_timer->stop();
}

QPushButton *LogMonitorWidget::makeButton(const QString &text, const char *objectName)
{
    auto *button = new QPushButton(text, this);
    button->setObjectName(QLatin1String(objectName));
    button->setMinimumWidth(80);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

void LogMonitorWidget::setupUi()
{
    m_mainLayout = new QVBoxLayout(this);

    auto *firstRow = new QHBoxLayout;
    firstRow->setObjectName(QStringLiteral("firstRowLayout"));
    m_sourceCombo = new QComboBox(this);
    m_sourceCombo->setObjectName(QStringLiteral("sourceCombo"));
    firstRow->addWidget(new QLabel(tr("日志源:"), this));
    firstRow->addWidget(m_sourceCombo);
    firstRow->addStretch();
    m_mainLayout->addLayout(firstRow);

    auto *secondRow = new QHBoxLayout;
    secondRow->setObjectName(QStringLiteral("secondRowLayout"));
    m_presetCombo = new QComboBox(this);
    m_presetCombo->setObjectName(QStringLiteral("presetCombo"));
    m_presetCombo->setMinimumWidth(100);
    m_filterEdit = new QLineEdit(this);
    m_filterEdit->setObjectName(QStringLiteral("filterEdit"));
    m_filterEdit->setPlaceholderText(tr("输入过滤文本"));
    m_highlightEdit = new QLineEdit(this);
    m_highlightEdit->setObjectName(QStringLiteral("highlightEdit"));
    m_highlightEdit->setPlaceholderText(tr("输入要高亮的文本"));
    secondRow->addWidget(new QLabel(tr("过滤预设:"), this));
    secondRow->addWidget(m_presetCombo);
    secondRow->addWidget(new QLabel(tr("自定义过滤:"), this));
    secondRow->addWidget(m_filterEdit);
    secondRow->addSpacing(20);
    secondRow->addWidget(new QLabel(tr("高亮文本:"), this));
    secondRow->addWidget(m_highlightEdit);
    secondRow->addStretch();
    m_mainLayout->addLayout(secondRow);

    auto *thirdRow = new QHBoxLayout;
    thirdRow->setObjectName(QStringLiteral("thirdRowLayout"));
    m_startButton = makeButton(tr("开始监听"), "startButton");
    m_stopButton = makeButton(tr("停止监听"), "stopButton");
    m_openFileButton = makeButton(tr("打开文件"), "openFileButton");
    m_openDirButton = makeButton(tr("打开目录"), "openDirButton");
    m_reloadButton = makeButton(tr("重新读取"), "reloadButton");
    m_clearButton = makeButton(tr("清除"), "clearButton");
    thirdRow->addStretch();
    const QList<QPushButton *> buttons{m_startButton,   m_stopButton,   m_openFileButton,
                                       m_openDirButton, m_reloadButton, m_clearButton};
    for (int i = 0; i < buttons.size(); ++i) {
        if (i > 0)
            thirdRow->addSpacing(10);
        thirdRow->addWidget(buttons.at(i));
    }
    m_mainLayout->addLayout(thirdRow);

    m_messageView = new QListView(this);
    m_messageView->setObjectName(QStringLiteral("messageView"));
    m_messageView->setModel(m_model);
    m_messageView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_messageView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_messageView->setAlternatingRowColors(true);
    m_messageView->setStyleSheet(QLatin1String(kListStyle));
    m_mainLayout->addWidget(m_messageView);

    m_sourceCombo->setStyleSheet(QLatin1String(kComboStyle));
    m_presetCombo->setStyleSheet(QLatin1String(kComboStyle));
    m_filterEdit->setStyleSheet(QLatin1String(kEditStyle));
    m_highlightEdit->setStyleSheet(QLatin1String(kEditStyle));
}

QString LogMonitorWidget::resolveLogPath(const QString &givenPath, bool *exists, bool *absolute)
{
    const QString path = QDir::fromNativeSeparators(givenPath);
    bool found = false;
    QString resolved;
    // A path beginning with one "/" is looked up below the program's folders first: such a path
    // names a program-relative file on the desktop the tools were made for. Here it is also a
    // path of the file system, taken as it is when the lookup finds nothing.
    const bool singleSlash = path.startsWith(QLatin1Char('/')) && !path.startsWith(QLatin1String("//"));
    const bool isAbsolute = !QDir::isRelativePath(path) && !singleSlash;
    if (isAbsolute) {
        resolved = path;
        found = fileExists(path);
    } else {
        const QString appDir = AppHelper::getAppDir();
        const QString cwd = QDir::fromNativeSeparators(QDir::currentPath());
        const QString relative = singleSlash ? path.mid(1) : path;
        const QStringList candidates{
            appDir + QLatin1Char('/') + relative,
            appDir + QLatin1String("/../") + relative,
            appDir + QLatin1String("/../../") + relative,
            cwd + QLatin1Char('/') + relative,
            appDir + QLatin1Char('/') + path,
            cwd + QLatin1Char('/') + path,
        };
        for (const QString &candidate : candidates) {
            const QString clean = QDir::cleanPath(candidate);
            if (fileExists(clean)) {
                resolved = clean;
                found = true;
                break;
            }
        }
        if (!found) {
            if (singleSlash && fileExists(path)) {
                resolved = path;
                found = true;
            } else {
                resolved = singleSlash ? path : QDir::cleanPath(appDir + QLatin1Char('/') + relative);
            }
        }
    }
    if (exists)
        *exists = found;
    if (absolute)
        *absolute = isAbsolute || (singleSlash && resolved == path);
    return resolved;
}

void LogMonitorWidget::addLogFile(const QString &name, const QString &path)
{
    bool exists = false;
    bool absolute = false;
    const QString resolved = resolveLogPath(path, &exists, &absolute);
    if (!exists) {
        if (absolute)
            QLOG_INFO().noquote().nospace() << QStringLiteral("绝对路径日志文件不存在，但仍添加到列表: ") +
                                                   name + QStringLiteral(" -> ") + resolved;
        else
            QLOG_INFO().noquote().nospace() << QStringLiteral("日志文件不存在，但仍添加到列表: ") + name +
                                                   QStringLiteral(" 尝试的路径: ") + path;
    }
    if (m_sources.contains(name))
        return;

    LogSource source;
    source.path = resolved;
    source.follower.reset(new LogFollower(resolved));
    // Following starts at the present end: the text already there shows only when loaded whole.
    if (exists && !source.follower->startAtEnd())
        QLOG_WARN().noquote().nospace()
            << QStringLiteral("无法打开日志文件: ") + name + QStringLiteral(" -> ") + resolved;
    source.readPosition = source.follower->position();
    source.present = exists;
    m_sources.insert(name, source);
    m_sourceCombo->addItem(name);
    if (m_listening && exists)
        m_watcher->addPath(resolved);
}

void LogMonitorWidget::addFilterPreset(const QString &name, const QString &filterText)
{
    m_filterPresets.insert(name, filterText);
    m_presetCombo->addItem(name);
}

void LogMonitorWidget::clearFilterPresets()
{
    m_filterPresets.clear();
    m_presetCombo->clear();
}

void LogMonitorWidget::setControlsVisible(bool visible)
{
    for (QPushButton *button :
         {m_startButton, m_stopButton, m_openFileButton, m_openDirButton, m_reloadButton, m_clearButton}) {
        if (button)
            button->setVisible(visible);
    }
}

void LogMonitorWidget::removeLogFile(const QString &name)
{
    const auto it = m_sources.find(name);
    if (it == m_sources.end())
        return;
    if (m_listening)
        m_watcher->removePath(it->path);
    m_sources.erase(it);
    const int index = m_sourceCombo->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        m_sourceCombo->removeItem(index);
}

void LogMonitorWidget::setListening(bool on)
{
    if (on == m_listening)
        return;
    m_listening = on;
    if (on)
        startWatching();
    else
        stopWatching();
    updateButtonStates();
}

void LogMonitorWidget::startWatching()
{
    for (const LogSource &source : qAsConst(m_sources)) {
        if (fileExists(source.path) && !m_watcher->files().contains(source.path))
            m_watcher->addPath(source.path);
    }
    m_timer->start(PollIntervalMs);
}

void LogMonitorWidget::stopWatching()
{
    m_timer->stop();
    for (const LogSource &source : qAsConst(m_sources)) {
        if (m_watcher->files().contains(source.path))
            m_watcher->removePath(source.path);
    }
}

void LogMonitorWidget::updateButtonStates()
{
    m_startButton->setEnabled(!m_listening);
    m_stopButton->setEnabled(m_listening);
}

QStringList LogMonitorWidget::watchedFiles() const
{
    return m_watcher->files();
}

QStringList LogMonitorWidget::shownLines() const
{
    return m_model->stringList();
}

void LogMonitorWidget::appendLines(LogSource &source, const QStringList &lines)
{
    source.lines += lines;
    if (source.lines.size() > MaxLines)
        source.lines.erase(source.lines.begin(), source.lines.end() - MaxLines);
}

void LogMonitorWidget::onCheckLogFile()
{
    // A copy of the names: reading may not change the map, but logging stays outside its iteration.
    const QStringList names = m_sources.keys();
    for (const QString &name : names) {
        const auto it = m_sources.constFind(name);
        if (it == m_sources.constEnd())
            continue;
        const QString path = it->path;
        const bool watched = m_watcher->files().contains(path);
        if (!fileExists(path)) {
            if (watched) {
                m_watcher->removePath(path);
                QLOG_DEBUG().noquote()
                    << QStringLiteral("文件已删除，移除监听: ") + name + QStringLiteral(" -> ") + path;
            }
            // The lines written before it went are still read from the open file.
            onLogFileChanged(path);
            continue;
        }
        if (m_listening && !watched) {
            m_watcher->addPath(path);
            QLOG_DEBUG().noquote().nospace()
                << QStringLiteral("发现新文件，添加到监听: ") + name + QStringLiteral(" -> ") + path;
        }
        onLogFileChanged(path);
    }
}

void LogMonitorWidget::onLogFileChanged(const QString &path)
{
    QString name;
    for (auto it = m_sources.begin(); it != m_sources.end(); ++it) {
        if (it->path == path) {
            name = it.key();
            break;
        }
    }
    if (name.isNull())
        return;
    LogSource &source = m_sources[name];
    const QStringList lines = source.follower->readNew(MaxLines);
    if (source.follower->lastReadFailed())
        return;
    const bool present = fileExists(path);
    const bool presenceChanged = present != source.present;
    source.present = present;
    appendLines(source, lines);
    source.readPosition = source.follower->position();
    if (name == m_currentSource && (!lines.isEmpty() || presenceChanged))
        updateMessageView();
    // The watcher drops a file that was renamed or deleted: the file now at the path is watched.
    if (m_listening && present && !m_watcher->files().contains(path))
        m_watcher->addPath(path);
}

void LogMonitorWidget::loadLogFile(const QString &name)
{
    const auto it = m_sources.find(name);
    if (it == m_sources.end() || !fileExists(it->path))
        return;
    // Only the lines that can be kept are read: the file's tail.
    const QStringList lines = it->follower->readLast(MaxLines);
    if (it->follower->lastReadFailed())
        return;
    it->lines = lines;
    it->readPosition = it->follower->position();
    it->present = true;
    if (name == m_currentSource)
        updateMessageView();
}

void LogMonitorWidget::reloadCurrentLog()
{
    if (m_sources.contains(m_currentSource))
        loadLogFile(m_currentSource);
}

void LogMonitorWidget::onLogMessage(const QString &message)
{
    const auto it = m_sources.find(m_currentSource);
    if (m_currentSource.isEmpty() || it == m_sources.end())
        return;
    appendLines(*it, {message});
    updateMessageView();
}

void LogMonitorWidget::updateMessageView()
{
    const auto it = m_sources.constFind(m_currentSource);
    if (m_currentSource.isEmpty() || it == m_sources.constEnd()) {
        m_model->setStringList(QStringList());
        return;
    }
    QStringList candidates;
    if (fileExists(it->path)) {
        candidates = it->lines;
    } else {
        candidates << tr("日志文件暂不存在: %1").arg(it->path) << tr("请检查以下可能的原因:")
                   << tr("1. 应用程序尚未启动或生成日志") << tr("2. 日志文件路径配置错误")
                   << tr("3. 文件权限不足") << QString() << tr("文件一旦创建将自动开始监听...");
    }
    QStringList shown;
    if (m_filterText.isEmpty()) {
        shown = candidates;
    } else {
        for (const QString &line : qAsConst(candidates)) {
            if (line.contains(m_filterText, Qt::CaseInsensitive))
                shown << line;
        }
    }
    m_model->setStringList(shown);
    m_messageView->viewport()->update();
    m_messageView->scrollToBottom();
}

void LogMonitorWidget::onLogSourceChanged(const QString &source)
{
    m_currentSource = source;
    updateMessageView();
}

void LogMonitorWidget::onFilterPresetChanged(const QString &preset)
{
    const auto it = m_filterPresets.constFind(preset);
    if (it == m_filterPresets.constEnd())
        return;
    m_filterEdit->setText(*it);
}

void LogMonitorWidget::setFilterText(const QString &text)
{
    m_filterText = text;
    updateMessageView();
}

void LogMonitorWidget::setHighlightText(const QString &text)
{
    m_highlightText = text;
    m_delegate->setHighlightText(text);
    m_messageView->viewport()->update();
}

void LogMonitorWidget::clearMessages()
{
    const auto it = m_sources.find(m_currentSource);
    if (m_currentSource.isEmpty() || it == m_sources.end())
        return;
    it->lines.clear();
    updateMessageView();
}

void LogMonitorWidget::openCurrentLog()
{
    const auto it = m_sources.constFind(m_currentSource);
    if (m_currentSource.isEmpty() || it == m_sources.constEnd())
        return;
    AppHelper::openLocalPath(it->path);
}

void LogMonitorWidget::openCurrentLogDir()
{
    const auto it = m_sources.constFind(m_currentSource);
    if (m_currentSource.isEmpty() || it == m_sources.constEnd())
        return;
    AppHelper::openLocalPath(QFileInfo(it->path).absolutePath());
}
