#include "logic/businessLogic/cefProxy/Handle_VoiceSearch.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "logic/businessLogic/cefProxy/RestfulResult.h"
#include "orm/data/LocalVoLists.h"
#include "qui/Toast.h"
#include "systems/IOsHelper.h"
#include "systems/OsHelperWin.h"
#include "util/EverythingHelper.h"

#include <QJsonObject>
#include <QMutexLocker>

namespace HandleVoiceSearchImpl {

const QString noParameters = QStringLiteral("请求没有参数");
const QString badParameters = QStringLiteral("请求参数错误");
const QString noValidParameter = QStringLiteral("请求中没有带有效参数");

using Items = QMap<QString, QVariant>;

DataHandler<KeywordVO> &keywords()
{
    return LocalVoLists::getInstance()->keywords;
}

DataHandler<KeywordVO> &autoKeywords()
{
    return LocalVoLists::getInstance()->autoKeywords;
}

QString autoDescription()
{
    return LangHelper::getUIString(QStringLiteral("zdjcgjc"), QStringLiteral("自动检测关键词"));
}

QJsonArray allKeywords()
{
    QJsonArray array;
    Handle_VoiceSearch::keywordsJson(array);
    return array;
}

QJsonArray allAutoKeywords()
{
    QJsonArray array;
    Handle_VoiceSearch::autoKeywordsJson(array);
    return array;
}

QVector<InstalledSoftware> installedPrograms()
{
    IOsHelper *os = OsHelperWin::getInstance();
    return os ? os->getInstalledSoftware() : QVector<InstalledSoftware>();
}

RestfulResult installedAppList()
{
    RestfulResult result(QStringLiteral("voiceSearch/installedAppList"));
    QSet<QString> picked;
    for (const KeywordVO &record : autoKeywords().items())
        picked.insert(record.keyword);
    QJsonArray array;
    for (const InstalledSoftware &program : installedPrograms()) {
        array.append(
            QJsonObject{{QStringLiteral("name"), program.displayName},
                        {QStringLiteral("checked"), picked.contains(program.displayName)},
                        {QStringLiteral("icon"), EverythingHelper::fileIconBase64(program.displayIcon)},
                        {QStringLiteral("iconPath"), program.displayIcon}});
    }
    return result.success(QStringLiteral("成功获取"), array);
}

RestfulResult checkedIconBox(const Items *items)
{
    RestfulResult result(QStringLiteral("voiceSearch/checkedIconBox"));
    if (!items || items->isEmpty())
        return result.error(1, noParameters);
    if (!items->contains(QStringLiteral("checked")) || !items->contains(QStringLiteral("name")) ||
        !items->contains(QStringLiteral("iconPath")))
        return result.error(1, badParameters);
    const bool checked = items->value(QStringLiteral("checked")).toBool();
    const QString name = items->value(QStringLiteral("name")).toString();
    const QString iconPath = QString::fromUtf8(QByteArray::fromBase64(
        items->value(QStringLiteral("iconPath")).toString().toLatin1(), QByteArray::Base64UrlEncoding));
    if (checked)
        autoKeywords().add(KeywordVO(3, name, iconPath, autoDescription()));
    else
        autoKeywords().removeBy(QStringLiteral("keyword"), name);
    return result.success(QStringLiteral("成功操作"), allAutoKeywords());
}

RestfulResult detectedAppList()
{
    RestfulResult result(QStringLiteral("voiceSearch/detectedAppList"));
    const QVector<InstalledSoftware> programs = installedPrograms();
    QVector<KeywordVO> records;
    for (const InstalledSoftware &program : programs)
        records.append(KeywordVO(3, program.displayName, program.displayIcon, autoDescription()));
    {
        DataHandler<KeywordVO> &list = autoKeywords();
        QMutexLocker lock(&list.mutex());
        list.list.clear();
        list.save();
        list.addAll(records);
    }
    return result.success(QStringLiteral("成功获取"), allAutoKeywords());
}

RestfulResult getKeyWords(const Items *items)
{
    RestfulResult result(QStringLiteral("voiceSearch/getKeyWords"));
    const QJsonArray array = allKeywords();
    if (items && items->contains(QStringLiteral("pageSize")) && items->contains(QStringLiteral("pageNo"))) {
        const QJsonArray page =
            Handle_VoiceSearch::page(array, items->value(QStringLiteral("pageSize")).toInt(),
                                     items->value(QStringLiteral("pageNo")).toInt());
        return result.success(
            QStringLiteral("成功获取"),
            QJsonObject{{QStringLiteral("totalNum"), array.size()}, {QStringLiteral("array"), page}});
    }
    return result.success(QStringLiteral("成功获取"), array);
}

RestfulResult addKeyWord(const Items *items)
{
    RestfulResult result(QStringLiteral("voiceSearch/addKeyWord"));
    if (!items || items->isEmpty())
        return result.error(1, noParameters);
    for (const char *name : {"keywordType", "keywordTypeDesc", "keyword", "content"}) {
        if (!items->contains(QLatin1String(name)))
            return result.error(1, badParameters);
    }
    const QString keyword = items->value(QStringLiteral("keyword")).toString();
    {
        // The test and the addition are one step: two adds of one word cannot both pass.
        QMutexLocker lock(&keywords().mutex());
        if (keywords().keywordExists(keyword, 0)) {
            const QString text =
                LangHelper::getUIString(QString(), QStringLiteral("指令词重复, 请换一个指令词"));
            Toast::showTip(0, text, 1000);
            return result.error(1, text);
        }
        Handle_VoiceSearch::saveKeyword(0, items->value(QStringLiteral("keywordType")).toInt(),
                                        items->value(QStringLiteral("keywordTypeDesc")).toString(), keyword,
                                        items->value(QStringLiteral("content")).toString());
    }
    return result.success(QStringLiteral("成功获取"), allKeywords());
}

RestfulResult editKeyWord(const Items *items)
{
    RestfulResult result(QStringLiteral("voiceSearch/editKeyWord"));
    if (!items || items->isEmpty())
        return result.error(1, noParameters);
    if (!items->contains(QStringLiteral("id")))
        return result.error(1, noValidParameter);
    // Each edit has its own id: concurrent edits never mix.
    const qint64 editId = items->value(QStringLiteral("id")).toLongLong();
    {
        QMutexLocker lock(&keywords().mutex());
        const KeywordVO *record = keywords().find(QStringLiteral("id"), editId);
        if (!record)
            return result.error(1, QStringLiteral("没有该关键字"));
        int type = record->keywordType;
        QString description = record->keywordTypeDesc;
        QString keyword = record->keyword;
        QString content = record->content;
        if (items->contains(QStringLiteral("keywordType")))
            type = items->value(QStringLiteral("keywordType")).toInt();
        if (items->contains(QStringLiteral("keywordTypeDesc")))
            description = items->value(QStringLiteral("keywordTypeDesc")).toString();
        if (items->contains(QStringLiteral("keyword")))
            keyword = items->value(QStringLiteral("keyword")).toString();
        if (items->contains(QStringLiteral("content")))
            content = items->value(QStringLiteral("content")).toString();
        Handle_VoiceSearch::saveKeyword(editId, type, description, keyword, content);
    }
    return result.success(QStringLiteral("成功获取"), allKeywords());
}

RestfulResult deleteKeyWord(const Items *items)
{
    RestfulResult result(QStringLiteral("voiceSearch/deleteKeyWord"));
    if (!items || items->isEmpty())
        return result.error(1, noParameters);
    if (!items->contains(QStringLiteral("id")))
        return result.error(1, noValidParameter);
    keywords().remove(items->value(QStringLiteral("id")).toLongLong());
    return result.success(QStringLiteral("成功获取"), allKeywords());
}

} // namespace HandleVoiceSearchImpl

namespace Hvs = HandleVoiceSearchImpl;

namespace {
Handle_VoiceSearch handleVoiceSearch;
} // namespace

Handle_VoiceSearch::Handle_VoiceSearch()
{
    IDistributor *registry = IDistributor::instance();
    const auto add = [registry](const char *name, const char *description, DistributorHandler handler) {
        registry->registerMethod(QLatin1String(name), QString::fromUtf8(description), std::move(handler),
                                 false);
    };
    add("voiceSearch/installedAppList", "已安装应用程序列表",
        [](QList<QVariant> *, QMap<QString, QVariant> *) { return Hvs::installedAppList(); });
    add("voiceSearch/checkedIconBox", "点击应用程序",
        [](QList<QVariant> *, QMap<QString, QVariant> *items) { return Hvs::checkedIconBox(items); });
    add("voiceSearch/updateUIState", "选中的程序列表", [](QList<QVariant> *, QMap<QString, QVariant> *) {
        RestfulResult result(QStringLiteral("voiceSearch/updateUIState"));
        return result.success(QStringLiteral("成功获取"), Hvs::allAutoKeywords());
    });
    add("voiceSearch/detectedAppList", "一键唤起程序列表",
        [](QList<QVariant> *, QMap<QString, QVariant> *) { return Hvs::detectedAppList(); });
    add("voiceSearch/getKeyWords", "指令词列表",
        [](QList<QVariant> *, QMap<QString, QVariant> *items) { return Hvs::getKeyWords(items); });
    add("voiceSearch/addKeyWord", "指令词添加",
        [](QList<QVariant> *, QMap<QString, QVariant> *items) { return Hvs::addKeyWord(items); });
    add("voiceSearch/editKeyWord", "指令词编辑",
        [](QList<QVariant> *, QMap<QString, QVariant> *items) { return Hvs::editKeyWord(items); });
    add("voiceSearch/deleteKeyWord", "指令词编辑",
        [](QList<QVariant> *, QMap<QString, QVariant> *items) { return Hvs::deleteKeyWord(items); });
}

bool Handle_VoiceSearch::saveKeyword(qint64 editId, int keywordType, const QString &keywordTypeDesc,
                                     const QString &keyword, const QString &content)
{
    KeywordVO record(keywordType, keyword.trimmed(), content.trimmed(), keywordTypeDesc);
    DataHandler<KeywordVO> &list = Hvs::keywords();
    if (editId <= 0) {
        list.add(record);
        return true;
    }
    QMutexLocker lock(&list.mutex());
    KeywordVO *stored = list.find(QStringLiteral("id"), editId);
    if (!stored)
        return false;
    stored->keywordType = record.keywordType;
    stored->keywordTypeDesc = record.keywordTypeDesc;
    stored->keyword = record.keyword;
    stored->content = record.content;
    list.save();
    return true;
}

void Handle_VoiceSearch::keywordsJson(QJsonArray &array)
{
    for (const KeywordVO &record : Hvs::keywords().items()) {
        array.append(QJsonObject{{QStringLiteral("keywordType"), record.keywordType},
                                 {QStringLiteral("keywordTypeDesc"), keywordTypeLabel(record.keywordType)},
                                 {QStringLiteral("keyword"), record.keyword.trimmed()},
                                 {QStringLiteral("content"), record.content.trimmed()},
                                 {QStringLiteral("id"), record.id}});
    }
}

void Handle_VoiceSearch::autoKeywordsJson(QJsonArray &array)
{
    for (const KeywordVO &record : Hvs::autoKeywords().items()) {
        array.append(QJsonObject{{QStringLiteral("name"), record.keyword},
                                 {QStringLiteral("iconPath"), record.content}});
    }
}

QString Handle_VoiceSearch::keywordTypeLabel(int type)
{
    if (type == 0)
        return LangHelper::getUIString(QStringLiteral("app_or_file"), QStringLiteral("程序/文件"));
    if (type == 1)
        return LangHelper::getUIString(QStringLiteral("folder"), QStringLiteral("文件夹"));
    return LangHelper::getUIString(QStringLiteral("webside"), QStringLiteral("网站"));
}

QJsonArray Handle_VoiceSearch::page(const QJsonArray &array, int pageSize, int pageNo)
{
    QJsonArray page;
    if (pageSize < 1 || pageNo < 1)
        return page;
    const qint64 start = qint64(pageNo - 1) * pageSize;
    for (qint64 i = start; i < start + pageSize && i < array.size(); ++i)
        page.append(array.at(static_cast<int>(i)));
    return page;
}
