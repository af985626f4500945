#pragma once

#include <QList>
#include <QPair>
#include <QString>

// Values an installation supplies for its keyboards.
namespace InstallationDefaults {

// The maker's AI assistant site; its pages are routes under this address.
inline QString aiAssistantSite()
{
    return QStringLiteral("https://ai.kelvarin.example/");
}

// The AI web pages of the keyboard's function keys: catalogue code -> page address.
inline QList<QPair<QString, QString>> keyboardAiPages()
{
    const QString site = aiAssistantSite();
    return {
        {QStringLiteral("打开豆包"), QStringLiteral("https://www.doubao.com/chat/")},
        {QStringLiteral("打开Kimi"), QStringLiteral("https://kimi.moonshot.cn/")},
        {QStringLiteral("打开文小言"), QStringLiteral("https://yiyan.baidu.com/")},
        {QStringLiteral("打开腾讯元宝"), QStringLiteral("https://yuanbao.tencent.com/chat/")},
        {QStringLiteral("AI表格"), site + QStringLiteral("#/aichat?id=1")},
        {QStringLiteral("思维导图"), site + QStringLiteral("#/aichat?id=2")},
        {QStringLiteral("工作述职"), site + QStringLiteral("#/aichat?id=4")},
        {QStringLiteral("AI搜索"), QStringLiteral("https://www.doubao.com/chat/search")},
        {QStringLiteral("AI绘图"), site + QStringLiteral("#/aidraw")},
        {QStringLiteral("AI写作"), site + QStringLiteral("#/aicreate")},
        {QStringLiteral("PPT"), site + QStringLiteral("#/aippt")},
        {QStringLiteral("AI问答"), site + QStringLiteral("#/aichat")},
    };
}

} // namespace InstallationDefaults
