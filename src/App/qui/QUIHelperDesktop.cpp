#include "qui/QUIHelper.h"

#include "QsLog.h"
#include "util/AppHelper.h"

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QFileDialog>
#include <QMetaObject>
#include <QScreen>
#include <QSettings>
#include <QTextEdit>
#include <QTime>

QString QUIHelper::configFile = QStringLiteral("config.ini");
QList<int> QUIHelper::messageTypes = {0, 1, 2, 3, 4};
QStringList QUIHelper::messageKinds = {QStringLiteral("发送"), QStringLiteral("接收"), QStringLiteral("解析"),
                                       QStringLiteral("错误"), QStringLiteral("提示")};
QStringList QUIHelper::messageColors = {QStringLiteral("#3BA372"), QStringLiteral("#EE6668"),
                                        QStringLiteral("#9861B4"), QStringLiteral("#FA8359"),
                                        QStringLiteral("#22A3A9")};

namespace QUIHelperDesktop {

QScreen *cursorScreen()
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return nullptr;
    const int index = QUIHelper::screenIndex();
    return screens.value(index, screens.first());
}

// Whether the line is a key line without value ("key="), giving its key.
// Lines are split at "=" with carriage returns and line feeds removed.
bool keyWithoutValue(QByteArray line, QString &key)
{
    line.replace('\r', QByteArray()).replace('\n', QByteArray());
    const QList<QByteArray> parts = line.split('=');
    if (parts.size() == 2 && parts.at(1).isEmpty()) {
        key = QString::fromUtf8(parts.at(0));
        return true;
    }
    return false;
}

// Whether the file exists with content and every key line has a value.
bool iniFileComplete(const QString &path, bool log)
{
    QFile file(path);
    if (file.size() == 0 || !file.open(QFile::ReadOnly))
        return false;
    while (!file.atEnd()) {
        QString key;
        if (keyWithoutValue(file.readLine(), key)) {
            if (log)
                QLOG_DEBUG() << QTime::currentTime().toString(QStringLiteral("HH:mm:ss zzz"))
                             << "ini node no value" << key;
            return false;
        }
    }
    return true;
}

void openBaseConfig()
{
    QSettings settings(QUIHelper::configFile, QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("BaseConfig"));
    settings.endGroup();
}

} // namespace QUIHelperDesktop

int QUIHelper::screenIndex()
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (screens.size() < 2)
        return 0;
    const QPoint cursor = QCursor::pos();
    for (int i = 0; i < screens.size(); ++i) {
        if (screens.at(i)->geometry().contains(cursor))
            return i;
    }
    return 0;
}

QRect QUIHelper::screenRect(bool available)
{
    QScreen *screen = QUIHelperDesktop::cursorScreen();
    if (!screen)
        return QRect();
    return available ? screen->availableGeometry() : screen->geometry();
}

int QUIHelper::screenWidth()
{
    return screenRect(true).width();
}

int QUIHelper::screenHeight()
{
    return screenRect(true).height();
}

QSize QUIHelper::screenSize()
{
    return screenRect(true).size();
}

void QUIHelper::moveToCenter(QWidget *widget)
{
    const QRect area = screenRect(true);
    widget->move(area.left() + area.width() / 2 - widget->width() / 2,
                 area.top() + area.height() / 2 - widget->height() / 2);
}

void QUIHelper::showForm(QWidget *widget)
{
    moveToCenter(widget);
    widget->show();
    const QRect area = screenRect(true);
    if (widget->width() + 20 > area.width() || widget->height() + 50 > area.height())
        QMetaObject::invokeMethod(widget, "showMaximized", Qt::QueuedConnection);
}

void QUIHelper::setFramelessForm(QWidget *widget, bool tool, bool top, bool menu)
{
    widget->setProperty("form", true);
    widget->setProperty("canMove", true);
    widget->setWindowFlags(Qt::FramelessWindowHint);
    if (tool)
        widget->setWindowFlags(widget->windowFlags() | Qt::Tool);
    if (top)
        widget->setWindowFlags(widget->windowFlags() | Qt::WindowStaysOnTopHint);
    if (menu)
        widget->setWindowFlags(widget->windowFlags() | Qt::WindowSystemMenuHint |
                               Qt::WindowMinMaxButtonsHint);
}

QString QUIHelper::getFolderName(const QString &dir, bool native, int width, int height)
{
    QFileDialog dialog;
    initFileDialog(&dialog, QStringLiteral("选择目录"), QStringLiteral("选择(&S)"), dir, native, width,
                   height);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOptions(QFileDialog::ReadOnly | QFileDialog::ShowDirsOnly |
                      (native ? QFileDialog::Options() : QFileDialog::DontUseNativeDialog));
    return execFileDialog(&dialog);
}

QString QUIHelper::getFileName(const QString &filter, const QString &dir, const QString &file, bool native,
                               int width, int height)
{
    QFileDialog dialog;
    initFileDialog(&dialog, QStringLiteral("打开文件"), QStringLiteral("选择(&S)"), dir, native, width,
                   height);
    if (!filter.isEmpty())
        dialog.setNameFilter(filter);
    dialog.selectFile(file);
    return execFileDialog(&dialog);
}

QString QUIHelper::getSaveName(const QString &filter, const QString &dir, const QString &file, bool native,
                               int width, int height)
{
    QFileDialog dialog;
    initFileDialog(&dialog, QStringLiteral("保存文件"), QStringLiteral("保存(&S)"), dir, native, width,
                   height);
    if (!filter.isEmpty())
        dialog.setNameFilter(filter);
    dialog.selectFile(file);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setWindowFlags(dialog.windowFlags() | Qt::WindowStaysOnTopHint);
    return execFileDialog(&dialog);
}

void QUIHelper::initFileDialog(QFileDialog *dialog, const QString &title, const QString &acceptName,
                               const QString &dir, bool native, int width, int height)
{
    dialog->setWindowTitle(title);
    dialog->setLabelText(QFileDialog::Accept, acceptName);
    dialog->setLabelText(QFileDialog::Reject, QStringLiteral("取消(&C)"));
    dialog->setLabelText(QFileDialog::LookIn, QStringLiteral("查看"));
    dialog->setLabelText(QFileDialog::FileName, QStringLiteral("名称"));
    dialog->setLabelText(QFileDialog::FileType, QStringLiteral("类型"));
    if (!dir.isEmpty())
        dialog->setDirectory(dir);
    if (width > 0 && height > 0)
        dialog->setFixedSize(width, height);
    dialog->setOption(QFileDialog::DontUseNativeDialog, !native);
}

QString QUIHelper::execFileDialog(QFileDialog *dialog)
{
    if (dialog->exec() != QFileDialog::Accepted)
        return QString();
    return dialog->selectedFiles().value(0);
}

bool QUIHelper::checkIniFile(const QString &path)
{
    return QUIHelperDesktop::iniFileComplete(path, true);
}

bool QUIHelper::checkConfig()
{
    if (QUIHelperDesktop::iniFileComplete(configFile, false))
        return true;
    newConfig();
    return false;
}

void QUIHelper::newConfig()
{
    QUIHelperDesktop::openBaseConfig();
}

void QUIHelper::readConfig()
{
    if (!checkConfig())
        return;
    QUIHelperDesktop::openBaseConfig();
}

void QUIHelper::writeConfig()
{
    QUIHelperDesktop::openBaseConfig();
}

QString QUIHelper::appendMessage(QTextEdit *view, int type, const QString &data, int maxCount,
                                 int &currentCount, bool clear, bool pause)
{
    if (clear) {
        view->clear();
        currentCount = 0;
        return QString();
    }
    if (pause)
        return QString();
    if (currentCount >= maxCount) {
        view->clear();
        currentCount = 0;
    }
    QString kind;
    const int index = messageTypes.indexOf(type);
    if (index >= 0) {
        kind = messageKinds.value(index);
        view->setTextColor(QColor(messageColors.value(index)));
    }
    QString text = data;
    text.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    const QString line = QStringLiteral("时间[%1] %2: %3")
                             .arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss zzz")), kind, text);
    view->append(line);
    ++currentCount;
    return line;
}

QString QUIHelper::elideText(const QString &text, int maxLen, int leftLen, int rightLen,
                             const QString &middle)
{
    const QString name = text.section(QLatin1Char('.'), 0, 0);
    if (name.length() > maxLen)
        return QStringLiteral("%1%2%3").arg(name.left(leftLen), middle, name.right(rightLen));
    return name;
}

quint8 QUIHelper::sumChecksum(const QByteArray &data)
{
    quint8 sum = 0;
    for (const char byte : data)
        sum = static_cast<quint8>(sum + static_cast<quint8>(byte));
    return sum;
}

quint8 QUIHelper::xorChecksum(const QByteArray &data)
{
    quint8 value = 0;
    for (const char byte : data)
        value ^= static_cast<quint8>(byte);
    return value;
}

QString QUIHelper::xorText(const QString &text, char key)
{
    const int k = (key < 0 || static_cast<unsigned char>(key) >= 127) ? 127 : key;
    QString source = text;
    if (source.startsWith(QLatin1String("@String"))) {
        source = source.mid(8);
        source.chop(1);
    }
    QString result;
    result.reserve(source.size());
    for (const QChar c : qAsConst(source)) {
        const int code = c.unicode() > 255 ? 0 : c.unicode();
        result.append(QChar(static_cast<ushort>(k ^ code)));
    }
    return result;
}

QList<QColor> QUIHelper::colorList()
{
    static const QList<QColor> colors = {QColor(0, 176, 180),  QColor(0, 113, 193),   QColor(255, 192, 0),
                                         QColor(72, 103, 149), QColor(185, 87, 86),   QColor(0, 177, 125),
                                         QColor(214, 77, 84),  QColor(71, 164, 233),  QColor(34, 163, 169),
                                         QColor(59, 123, 156), QColor(162, 121, 197), QColor(72, 202, 245),
                                         QColor(0, 150, 121),  QColor(111, 9, 176),   QColor(250, 170, 20)};
    return colors;
}

QStringList QUIHelper::colorNames()
{
    QStringList names;
    const QList<QColor> colors = colorList();
    for (const QColor &color : colors)
        names << color.name();
    return names;
}

QColor QUIHelper::randomColor()
{
    const QList<QColor> colors = colorList();
    const int index = static_cast<int>(AppHelper::randomIndex(0, colors.size(), true, false));
    return colors.value(index, colors.first());
}
