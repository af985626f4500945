#include "form/tester/LogDetailDialog.h"

#include "util/AppHelper.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// The source locations a message may carry, most specific first; the first group is the file.
const QList<QRegularExpression> &sourcePatterns()
{
    static const QList<QRegularExpression> patterns{
        QRegularExpression(QStringLiteral("[\\[\\(]([^:]+\\.(cpp|h|hpp|c|cc)):(\\d+)[\\]\\)]")),
        QRegularExpression(QStringLiteral("([^:\\s]+\\.(cpp|h|hpp|c|cc))\\((\\d+)\\)")),
        QRegularExpression(QStringLiteral("at\\s+([^:\\s]+\\.(cpp|h|hpp|c|cc)):(\\d+)")),
        QRegularExpression(QStringLiteral("([^:\\s]+\\.(cpp|h|hpp|c|cc))")),
    };
    return patterns;
}

QString cleanName(QString name)
{
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name.remove(QStringLiteral("../"));
    return name;
}

} // namespace

LogDetailDialog::LogDetailDialog(const QString &message, QWidget *parent)
    : QDialog(parent), m_message(message)
{
    setWindowTitle(tr("日志详情"));
    setupUi();
    setupConnections();
    updateSourceButton();
}

void LogDetailDialog::setupUi()
{
    const QFontMetrics metrics(font());
    resize(80 * metrics.horizontalAdvance(QLatin1Char('X')), 20 * (metrics.ascent() + metrics.descent()));

    auto *mainLayout = new QVBoxLayout(this);
    m_textEdit = new QTextEdit(this);
    m_textEdit->setObjectName(QStringLiteral("textEdit"));
    m_textEdit->setReadOnly(true);
    m_textEdit->setLineWrapMode(QTextEdit::WidgetWidth);
    m_textEdit->setPlainText(m_message);
    mainLayout->addWidget(m_textEdit);

    auto *buttons = new QHBoxLayout;
    m_openSourceButton = new QPushButton(tr("打开代码文件"), this);
    m_openSourceButton->setObjectName(QStringLiteral("openSourceButton"));
    m_copyButton = new QPushButton(tr("复制"), this);
    m_copyButton->setObjectName(QStringLiteral("copyButton"));
    m_closeButton = new QPushButton(tr("关闭"), this);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    buttons->addStretch();
    buttons->addWidget(m_openSourceButton);
    buttons->addWidget(m_copyButton);
    buttons->addWidget(m_closeButton);
    mainLayout->addLayout(buttons);
    m_openSourceButton->hide();
}

void LogDetailDialog::setupConnections()
{
    connect(m_copyButton, &QPushButton::clicked, this, &LogDetailDialog::copyToClipboard);
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_openSourceButton, &QPushButton::clicked, this, &LogDetailDialog::openSourceFile);
}

void LogDetailDialog::updateSourceButton()
{
    m_sourceFilePath = findSourceFile();
    const bool found = !m_sourceFilePath.isEmpty();
    m_openSourceButton->setEnabled(found);
    m_openSourceButton->setVisible(found);
}

QString LogDetailDialog::findSourceFile() const
{
    const QString base = QDir::cleanPath(AppHelper::getAppDir() + QStringLiteral("/.."));
    const QRegularExpression logCall(QStringLiteral("([^@\\s]+\\.(cpp|h|hpp|c|cc))\\s*@\\s*(\\d+)"));
    for (const QRegularExpression &pattern : sourcePatterns()) {
        const QRegularExpressionMatch match = pattern.match(m_message);
        if (!match.hasMatch())
            continue;
        QString name = cleanName(match.captured(1));
        const QRegularExpressionMatch call = logCall.match(m_message);
        if (call.hasMatch())
            name = cleanName(call.captured(1));
        const QString candidates[] = {name, QDir(base).filePath(name),
                                      QDir(base).filePath(QStringLiteral("src/") + name)};
        for (const QString &candidate : candidates) {
            const QFileInfo info(candidate);
            if (info.exists() && info.isFile())
                return info.absoluteFilePath();
        }
    }
    return QString();
}

void LogDetailDialog::copyToClipboard()
{
    QApplication::clipboard()->setText(m_textEdit->toPlainText(), QClipboard::Clipboard);
}

void LogDetailDialog::openSourceFile()
{
    const QString path = findSourceFile();
    if (!path.isEmpty())
        openLocalFile(path);
}

bool LogDetailDialog::openLocalFile(const QString &path)
{
    return AppHelper::openLocalPath(path);
}
