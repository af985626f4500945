#include "util/StatUtil.h"

#include <QHash>
#include <QMutex>

namespace {

QMutex sinkMutex;
StatUtil::UsageSink usageSink;
StatUtil::FunctionSink functionSink;

} // namespace

QString StatUtil::functionName(int type)
{
    static const QHash<int, QString> names{
        {0, QStringLiteral("录音")},          {1, QStringLiteral("录音")},
        {2, QStringLiteral("光标")},          {3, QStringLiteral("放大镜")},
        {4, QStringLiteral("聚光灯")},        {5, QStringLiteral("M键")},
        {6, QStringLiteral("音量")},          {7, QStringLiteral("语音打字")},
        {8, QStringLiteral("翻译打字")},      {9, QStringLiteral("截屏翻译")},
        {10, QStringLiteral("划词翻译")},     {11, QStringLiteral("回车")},
        {12, QStringLiteral("回退")},         {13, QStringLiteral("鼠标灵敏度")},
        {14, QStringLiteral("返回桌面")},     {15, QStringLiteral("自定义快捷键")},
        {16, QStringLiteral("语音搜索")},     {17, QStringLiteral("一键百度")},
        {18, QStringLiteral("切换窗口")},     {19, QStringLiteral("一键打开网页")},
        {20, QStringLiteral("多通道切换")},   {21, QStringLiteral("AI页面")},
        {22, QStringLiteral("会议助手")},     {35, QStringLiteral("显示鼠标按键信息")},
        {36, QStringLiteral("打开超级搜索")}, {37, QStringLiteral("键盘跳转页面")},
        {38, QStringLiteral("鼠标跳转页面")}};
    return names.value(type);
}

void StatUtil::sendUsageEvent(const QString &interfaceType, const QString &usageType, int amount,
                              const QString &unit, const QString &interfaceAppId, const QString &function,
                              DeviceContext *device, QWidget *webView)
{
    UsageSink sink;
    {
        QMutexLocker lock(&sinkMutex);
        sink = usageSink;
    }
    if (sink)
        sink(interfaceType, usageType, amount, unit, interfaceAppId, function, device, webView);
}

void StatUtil::sendFunctionEvent(int type, const QDateTime &start, const QDateTime &end,
                                 DeviceContext *context, QWidget *webView)
{
    FunctionSink sink;
    {
        QMutexLocker lock(&sinkMutex);
        sink = functionSink;
    }
    if (sink)
        sink(type, start, end, context, webView);
}

void StatUtil::setUsageSink(UsageSink sink)
{
    QMutexLocker lock(&sinkMutex);
    usageSink = std::move(sink);
}

void StatUtil::setFunctionSink(FunctionSink sink)
{
    QMutexLocker lock(&sinkMutex);
    functionSink = std::move(sink);
}
