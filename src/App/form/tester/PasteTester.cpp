#include "form/tester/PasteTester.h"

#include "QsLog.h"
#include "RunEnv.h"
#include "config/Configurations.h"
#include "config/InstallationDefaults.h"
#include "device/DeviceContext.h"
#include "device/IDeviceListener.h"
#include "form/IMainWindow.h"
#include "qui/control/ClickableLabel.h"
#include "util/AppHelper.h"

#include <QDesktopServices>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegExp>
#include <QSet>
#include <QSpacerItem>
#include <QSpinBox>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QString pasteTestDocUrl()
{
    const QString setting =
        Configurations::get()->value(QStringLiteral("/Setting/PasteTestDocUrl")).toString();
    return setting.isEmpty() ? InstallationDefaults::pasteTestDocUrl() : setting;
}

IMainWindow *pasteTarget()
{
    return qobject_cast<IMainWindow *>(AppHelper::getInstance()->mainWindowObject());
}

// One pass of a pattern over the text: every match whose first capture is a number in range.
void patternPass(const QString &text, const QString &pattern, int total, bool logMatches, QSet<int> &found,
                 QMap<int, int> &counts)
{
    QRegExp rx(pattern, Qt::CaseSensitive, QRegExp::RegExp);
    int pos = 0;
    while ((pos = rx.indexIn(text, pos)) != -1) {
        bool ok = false;
        const int n = rx.cap(1).toInt(&ok, 10);
        if (ok && n >= 1 && n <= total) {
            found.insert(n);
            counts[n] = counts.value(n) + 1;
            if (logMatches)
                QLOG_DEBUG() << "匹配到格式化数字:" << n;
        }
        pos += qMax(1, rx.matchedLength());
    }
}

} // namespace

void PasteTesterUi::setupUi(QDialog *dialog)
{
    dialog->setObjectName(QStringLiteral("PasteTester"));
    dialog->resize(500, 400);
    dialog->setWindowTitle(QStringLiteral("剪贴板和粘贴测试"));
    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));

    groupBox = new QGroupBox(QStringLiteral("测试控制"), dialog);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    verticalLayout_2 = new QVBoxLayout(groupBox);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));

    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    label_2 = new QLabel(QStringLiteral("间隔时间(ms):"), groupBox);
    label_2->setObjectName(QStringLiteral("label_2"));
    horizontalLayout->addWidget(label_2);
    spinInterval = new QSpinBox(groupBox);
    spinInterval->setObjectName(QStringLiteral("spinInterval"));
    spinInterval->setMinimum(100);
    spinInterval->setMaximum(5000);
    spinInterval->setSingleStep(100);
    spinInterval->setValue(500);
    horizontalLayout->addWidget(spinInterval);
    btnStartTest = new QPushButton(QStringLiteral("开始测试"), groupBox);
    btnStartTest->setObjectName(QStringLiteral("btnStartTest"));
    horizontalLayout->addWidget(btnStartTest);
    btnClear = new QPushButton(QStringLiteral("清空"), groupBox);
    btnClear->setObjectName(QStringLiteral("btnClear"));
    horizontalLayout->addWidget(btnClear);
    verticalLayout_2->addLayout(horizontalLayout);

    horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    label_3 = new QLabel(QStringLiteral("粘贴模式:"), groupBox);
    label_3->setObjectName(QStringLiteral("label_3"));
    horizontalLayout_2->addWidget(label_3);
    radioDynamicMode = new QRadioButton(QStringLiteral("动态模式(系统API)"), groupBox);
    radioDynamicMode->setObjectName(QStringLiteral("radioDynamicMode"));
    radioDynamicMode->setChecked(true);
    horizontalLayout_2->addWidget(radioDynamicMode);
    radioCompatMode = new QRadioButton(QStringLiteral("兼容模式(硬件指令)"), groupBox);
    radioCompatMode->setObjectName(QStringLiteral("radioCompatMode"));
    horizontalLayout_2->addWidget(radioCompatMode);
    horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout_2->addLayout(horizontalLayout_2);

    lblWarning = new QLabel(groupBox);
    lblWarning->setObjectName(QStringLiteral("lblWarning"));
    lblWarning->setTextFormat(Qt::RichText);
    lblWarning->setAlignment(Qt::AlignCenter);
    lblWarning->setText(
        QStringLiteral("<span style=\"color:#ff0000;\">注意: 间隔时间低于200ms可能导致不稳定结果</span>"));
    verticalLayout_2->addWidget(lblWarning);
    verticalLayout->addWidget(groupBox);

    label = new QLabel(QStringLiteral("测试结果 (每行一个数字):"), dialog);
    label->setObjectName(QStringLiteral("label"));
    verticalLayout->addWidget(label);
    textEditResult = new QTextEdit(dialog);
    textEditResult->setObjectName(QStringLiteral("textEditResult"));
    textEditResult->setPlaceholderText(QStringLiteral("测试结果将显示在这里..."));
    verticalLayout->addWidget(textEditResult);
    lblStatus = new QLabel(QStringLiteral("状态: 准备就绪"), dialog);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    verticalLayout->addWidget(lblStatus);

    groupBox_2 = new QGroupBox(QStringLiteral("文档"), dialog);
    groupBox_2->setObjectName(QStringLiteral("groupBox_2"));
    horizontalLayout_5 = new QHBoxLayout(groupBox_2);
    horizontalLayout_5->setObjectName(QStringLiteral("horizontalLayout_5"));
    lbDoc = new ClickableLabel(groupBox_2);
    lbDoc->setObjectName(QStringLiteral("lbDoc"));
    lbDoc->setText(QStringLiteral("Q&A文档"));
    QFont font = lbDoc->font();
    font.setUnderline(true);
    lbDoc->setFont(font);
    horizontalLayout_5->addWidget(lbDoc);
    horizontalLayout_5->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout->addWidget(groupBox_2);

    QMetaObject::connectSlotsByName(dialog);
}

PasteTester::PasteTester(QWidget *parent) : QDialog(parent), ui(new PasteTesterUi)
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto *electron = new QRadioButton(QStringLiteral("Electron粘贴模式(Socket消息)"), this);
    electron->setObjectName(QStringLiteral("radioElectronMode"));
    if (auto *row = ui->groupBox->findChild<QHBoxLayout *>(QStringLiteral("horizontalLayout_2"))) {
        QLayoutItem *spacer = row->takeAt(row->count() - 1);
        row->addWidget(electron);
        if (spacer)
            row->addItem(spacer);
    }
    connect(electron, &QRadioButton::toggled, this, &PasteTester::on_radioElectronMode_toggled);

    tickTimer = new QTimer(this);
    tickTimer->setObjectName(QStringLiteral("tickTimer"));
    connect(tickTimer, &QTimer::timeout, this, &PasteTester::on_timerTick);
    const auto singleShot = [this](const char *name, void (PasteTester::*step)()) {
        auto *timer = new QTimer(this);
        timer->setObjectName(QLatin1String(name));
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, step);
        return timer;
    };
    pasteTimer = singleShot("pasteTimer", &PasteTester::pasteStep);
    advanceTimer = singleShot("advanceTimer", &PasteTester::advanceStep);
    electronWaitTimer = singleShot("electronWaitTimer", &PasteTester::finishRun);
    electronWaitTimer->setInterval(electronWaitMs);

    setFixedSize(500, 400);
    ui->lblWarning->hide();
    ui->radioDynamicMode->setChecked(true);
    // The label's own link opens local files; the manual is a web page.
    ui->lbDoc->setCursor(Qt::PointingHandCursor);
    connect(ui->lbDoc, &ClickableLabel::clicked, this,
            [] { QDesktopServices::openUrl(QUrl(pasteTestDocUrl())); });
    updateStatus();
}

PasteTester::~PasteTester()
{
    delete ui;
}

QString PasteTester::modeName(int mode)
{
    switch (mode) {
    case DynamicMode:
        return QStringLiteral("动态模式(系统API)");
    case CompatMode:
        return QStringLiteral("兼容模式(硬件指令)");
    case ElectronMode:
        return QStringLiteral("Electron粘贴模式(Socket消息)");
    default:
        return QString();
    }
}

int PasteTester::pasteDelayMs(int interval)
{
    return interval < 200 ? 50 : qMax(100, interval / 5);
}

int PasteTester::advanceDelayMs(int interval)
{
    return interval < 200 ? 30 : qMax(50, interval / 10);
}

QString PasteTester::seconds() const
{
    return QString::number(interval / 1000.0, 'f', 1);
}

void PasteTester::updateStatus()
{
    ui->lblStatus->setText(
        QStringLiteral("状态: 准备就绪 (间隔: %1 秒, %2)").arg(seconds(), modeName(pasteMode)));
}

void PasteTester::setControlsEnabled(bool enabled)
{
    ui->btnStartTest->setEnabled(enabled);
    ui->spinInterval->setEnabled(enabled);
    ui->radioDynamicMode->setEnabled(enabled);
    ui->radioCompatMode->setEnabled(enabled);
    if (auto *electron = findChild<QRadioButton *>(QStringLiteral("radioElectronMode")))
        electron->setEnabled(enabled);
}

void PasteTester::on_btnStartTest_clicked()
{
    currentNumber = 1;
    ui->textEditResult->clear();
    ui->textEditResult->setFocus();
    ui->lblStatus->setText(
        QStringLiteral("状态: 测试进行中... (间隔: %1 秒, %2)").arg(seconds(), modeName(pasteMode)));
    elapsedTimer.start();
    tickTimer->start(interval);
    setControlsEnabled(false);
}

void PasteTester::on_timerTick()
{
    if (currentNumber > totalNumbers) {
        tickTimer->stop();
        if (pasteMode == ElectronMode) {
            QLOG_DEBUG() << "Electron模式测试完成，等待3秒...";
            electronWaitTimer->start();
            return;
        }
        finishRun();
        return;
    }
    const QString text = QStringLiteral("(%1)").arg(currentNumber);
    QLOG_DEBUG() << "设置剪贴板内容:" << text << " 间隔:" << interval << "ms";
    if (IMainWindow *window = pasteTarget())
        window->setClipboard(text);
    else
        QLOG_DEBUG() << "警告: 主窗口不存在，无法设置剪贴板";
    pasteTimer->start(pasteDelayMs(interval));
}

void PasteTester::pasteStep()
{
    ui->textEditResult->setFocus();
    activateWindow();
    ui->lblStatus->setText(QStringLiteral("状态: 测试进行中... 粘贴数字 %1/%2 (间隔: %3 秒, %4)")
                               .arg(currentNumber)
                               .arg(totalNumbers)
                               .arg(seconds(), modeName(pasteMode)));
    QLOG_DEBUG() << "调用粘贴函数 - 数字" << currentNumber;
    doPaste();
    advanceTimer->start(advanceDelayMs(interval));
}

void PasteTester::advanceStep()
{
    QTextCursor cursor = ui->textEditResult->textCursor();
    cursor.movePosition(QTextCursor::End);
    ui->textEditResult->setTextCursor(cursor);
    ui->textEditResult->ensureCursorVisible();
    ++currentNumber;
}

void PasteTester::doPaste()
{
    switch (pasteMode) {
    case DynamicMode:
        QLOG_DEBUG() << "使用动态模式(系统API)粘贴";
        if (IMainWindow *window = pasteTarget())
            window->vkPasteSlot();
        else
            QLOG_DEBUG() << "警告: 主窗口不存在，无法粘贴";
        break;
    case CompatMode: {
        QLOG_DEBUG() << "使用兼容模式(硬件指令)粘贴";
        DeviceContext *device = RunEnv::currentDevice;
        if (device && device->listener)
            device->listener->paste();
        else
            QLOG_DEBUG() << "警告: 当前设备不存在或监听器为空，无法执行兼容模式粘贴";
        break;
    }
    case ElectronMode:
        break;
    }
}

void PasteTester::finishRun()
{
    if (pasteMode == ElectronMode)
        QLOG_DEBUG() << "等待结束，继续执行";
    setControlsEnabled(true);

    const QString text = ui->textEditResult->toPlainText();
    const Score result = score(text, totalNumbers);
    const int successCount = result.found.size();
    const double successRate = double(successCount) / totalNumbers * 100.0;
    const QString finalStatus =
        QStringLiteral("状态: 测试完成! 成功率: %1% (%2/%3), 用时: %4 ms (间隔: %5 秒, %6)")
            .arg(successRate, 0, 'f', 1)
            .arg(successCount)
            .arg(totalNumbers)
            .arg(elapsedTimer.elapsed())
            .arg(seconds(), modeName(pasteMode));
    ui->lblStatus->setText(finalStatus);
    ui->textEditResult->append(details(result, totalNumbers));

    QLOG_DEBUG() << "剪贴板粘贴测试完成:" << finalStatus;
    QLOG_DEBUG() << "找到的数字: " << result.found;
    QLOG_DEBUG() << "使用间隔时间: " << interval << "ms";
    QLOG_DEBUG() << "使用粘贴模式: " << modeName(pasteMode);
}

PasteTester::Score PasteTester::score(const QString &text, int totalNumbers)
{
    QSet<int> found;
    QMap<int, int> counts;

    patternPass(text, QStringLiteral("\\((\\d{1,2})\\)"), totalNumbers, true, found, counts);

    if (found.isEmpty()) {
        QLOG_DEBUG() << "未找到格式化数字，尝试备用方法";
        patternPass(text, QStringLiteral("\\b(\\d{1,2})\\b"), totalNumbers, false, found, counts);
    }

    if (found.isEmpty()) {
        const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString &line : lines) {
            const QString part = line.trimmed();
            bool ok = false;
            if (part.startsWith(QLatin1Char('(')) && part.endsWith(QLatin1Char(')'))) {
                const int n = part.mid(1, part.size() - 2).toInt(&ok, 10);
                if (ok && n >= 1 && n <= totalNumbers) {
                    found.insert(n);
                    counts[n] = 1;
                    continue;
                }
            }
            const int n = part.toInt(&ok, 10);
            if (ok && n >= 1 && n <= totalNumbers) {
                found.insert(n);
                if (!counts.contains(n))
                    counts[n] = 1;
            }
        }
    }

    if (found.isEmpty()) {
        QLOG_DEBUG() << "检查连在一起的数字串：" << text;
        for (int i = 1; i <= totalNumbers; ++i) {
            if (text.contains(QStringLiteral("(%1)").arg(i), Qt::CaseSensitive)) {
                found.insert(i);
                counts[i] = 1;
                QLOG_DEBUG() << "在连续文本中找到格式化数字：" << i;
            } else if (text.contains(QString::number(i))) {
                found.insert(i);
                counts[i] = 1;
                QLOG_DEBUG() << "在连续数字中找到数字：" << i;
            }
        }
    }

    Score result;
    result.found = found.values();
    std::sort(result.found.begin(), result.found.end());
    result.counts = counts;
    return result;
}

QString PasteTester::details(const Score &score, int totalNumbers)
{
    QStringList numbers;
    for (int n : score.found)
        numbers << QString::number(n);
    QString text = QStringLiteral("\n\n---------- 检测详情 ----------\n");
    text += QStringLiteral("找到的数字: ") + numbers.join(QStringLiteral(", "));
    text += QStringLiteral("\n\n数字统计:\n");
    for (int i = 1; i <= totalNumbers; ++i) {
        const QString mark = score.found.contains(i)
                                 ? QStringLiteral("✓ (出现%1次)").arg(score.counts.value(i))
                                 : QStringLiteral("✗ (未找到)");
        text += QStringLiteral("数字 %1: %2\n").arg(i).arg(mark);
    }
    return text;
}

void PasteTester::on_btnClear_clicked()
{
    ui->textEditResult->clear();
    updateStatus();
}

void PasteTester::on_spinInterval_valueChanged(int arg1)
{
    interval = arg1;
    if (tickTimer && tickTimer->isActive())
        tickTimer->setInterval(arg1);
    ui->lblWarning->setVisible(arg1 < 200);
    updateStatus();
}

void PasteTester::on_radioDynamicMode_toggled(bool checked)
{
    if (!checked)
        return;
    pasteMode = DynamicMode;
    updateStatus();
    QLOG_DEBUG() << "切换为动态模式(系统API)";
}

void PasteTester::on_radioCompatMode_toggled(bool checked)
{
    if (!checked)
        return;
    pasteMode = CompatMode;
    updateStatus();
    QLOG_DEBUG() << "切换为兼容模式(硬件指令)";
}

void PasteTester::on_radioElectronMode_toggled(bool checked)
{
    if (!checked)
        return;
    pasteMode = ElectronMode;
    updateStatus();
    QLOG_DEBUG() << "切换为Electron粘贴模式(Socket消息)";
}
