#include "device/DeviceTexts.h"

#include "LangHelper.h"
#include "config/Configurations.h"
#include "config/DeviceInstallationDefaults.h"

#include <QReadWriteLock>

namespace DeviceTexts {

QReadWriteLock translationsLock;
QMap<QString, QString> translations;

QMap<int, QString> buildActionNames()
{
    // Group 0: overlay kinds; group 1000: function types.
    return {
        {0, TUI::tr("聚光灯")},          {1, TUI::tr("放大镜")},
        {2, TUI::tr("数码光")},          {-2, TUI::tr("飞鼠")},
        {999, TUI::tr("飞鼠")},          {1001, TUI::tr("录音")},
        {1002, TUI::tr("数码光")},       {1003, TUI::tr("放大镜")},
        {1004, TUI::tr("聚光灯")},       {1005, TUI::tr("M键")},
        {1006, TUI::tr("音量调节")},     {1007, TUI::tr("语音打字")},
        {1008, TUI::tr("翻译打字")},     {1009, TUI::tr("截屏翻译")},
        {1010, TUI::tr("划词翻译")},     {1011, TUI::tr("回车")},
        {1012, TUI::tr("回退")},         {1013, TUI::tr("灵敏度")},
        {1014, TUI::tr("返回桌面")},     {1015, TUI::tr("自定义快捷键")},
        {1016, TUI::tr("语音搜索")},     {1017, TUI::tr("一键百度")},
        {1018, TUI::tr("切换窗口")},     {1019, TUI::tr("一键打开网页")},
        {1020, TUI::tr("多通道切换")},   {1021, TUI::tr("打开AI页")},
        {1022, TUI::tr("对话")},         {1035, TUI::tr("显示鼠标按键信息")},
        {1037, TUI::tr("键盘跳转页面")}, {1038, TUI::tr("鼠标跳转页面")},
    };
}

} // namespace DeviceTexts

QString TUI::actionName(int group, int value)
{
    static const QMap<int, QString> names = DeviceTexts::buildActionNames();
    return names.value(group + value);
}

QMap<QString, QString> TUI::manualLinks()
{
    const QVariant setting = Configurations::get()->value(QStringLiteral("/Setting/ManualLinks"));
    const QString text = setting.isValid() ? setting.toString() : InstallationDefaults::manualLinks();
    QMap<QString, QString> links;
    const QStringList entries = text.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &entry : entries) {
        const int equals = entry.indexOf(QLatin1Char('='));
        const QString model = entry.left(equals).trimmed();
        if (equals <= 0 || model.isEmpty())
            continue;
        links.insert(model, entry.mid(equals + 1).trimmed());
    }
    return links;
}

void TUI::initTranslations()
{
    QMap<QString, QString> texts;
    texts.insert(QStringLiteral("KEY_PRODUCT_MOUSE"),
                 LangHelper::getUIString(QStringLiteral("mouse"), QStringLiteral("鼠标")));
    texts.insert(QStringLiteral("KEY_PRODUCT_KEYBOARD"),
                 LangHelper::getUIString(QStringLiteral("keyboard"), QStringLiteral("键盘")));
    const QMap<QString, QString> links = manualLinks();
    for (auto it = links.cbegin(); it != links.cend(); ++it)
        texts.insert(QStringLiteral("KEY_MANUAL_") + it.key(), TUrl::tr(it.value().toUtf8().constData()));

    QWriteLocker locker(&DeviceTexts::translationsLock);
    for (auto it = texts.cbegin(); it != texts.cend(); ++it)
        DeviceTexts::translations.insert(it.key(), it.value());
}

QString TUI::translation(const QString &key)
{
    if (key.isEmpty())
        return QString();
    {
        QReadLocker locker(&DeviceTexts::translationsLock);
        const auto it = DeviceTexts::translations.constFind(key);
        if (it != DeviceTexts::translations.cend())
            return it.value();
    }
    return LangHelper::getUIString(key, key);
}

QMap<QString, QString> TUI::translations()
{
    QReadLocker locker(&DeviceTexts::translationsLock);
    return DeviceTexts::translations;
}
