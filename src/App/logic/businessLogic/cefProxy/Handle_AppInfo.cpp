#include "QsLog.h"
#include "RunEnv.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "logic/businessLogic/cefProxy/Handle_App.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "systems/IOsHelper.h"
#include "systems/OsHelperWin.h"
#include "util/AppHelper.h"
#include "util/SmtpHelper.h"
#include "util/UpgradeHelper.h"

#include <QDir>
#include <QMutexLocker>
#include <QSysInfo>

RestfulResult Handle_App::apiList()
{
    RestfulResult result(QStringLiteral("apiList"));
    QString text;
    for (const DistributorEntryPtr &entry : IDistributor::instance()->registry())
        text += QStringLiteral("%1 - %2 - %3\n")
                    .arg(entry->kind == DistributorKind::Query ? QStringLiteral("Query")
                                                               : QStringLiteral("Method"),
                         entry->name, entry->description);
    return result.success(QStringLiteral("清单成功获取"), text);
}

RestfulResult Handle_App::appInfo()
{
    RestfulResult result(QStringLiteral("app/appInfo"));
    QString deviceType = QStringLiteral("other");
    {
        QMutexLocker lock(&RunEnv::registryMutex);
        if (RunEnv::currentDevice) {
            const int type = RunEnv::currentDevice->deviceType;
            deviceType = type == 0   ? QStringLiteral("pointer")
                         : type == 1 ? QStringLiteral("mouse")
                                     : deviceType;
        }
    }
    QJsonObject object;
    object.insert(QStringLiteral("pemor_stat_version"), UpgradeHelper::getCurrentVersion());
    object.insert(QStringLiteral("pemor_stat_os"), QSysInfo::prettyProductName());
    object.insert(QStringLiteral("pemor_data_location"), RunEnv::location.load());
    object.insert(QStringLiteral("pemor_data_ip"), RunEnv::ip.load());
    object.insert(QStringLiteral("pemor_stat_os_datawith"),
                  OsHelperWin::getInstance()->is64BitSystem() ? QStringLiteral("64") : QStringLiteral("32"));
    object.insert(QStringLiteral("pemor_stat_cpuarch"), QSysInfo::currentCpuArchitecture());
    object.insert(QStringLiteral("pemor_stat_devicetype"), deviceType);
    object.insert(QStringLiteral("pemor_stat_apptype"), QStringLiteral("kelvarin"));
    return result.success(QStringLiteral("获取软件信息"), object);
}

RestfulResult Handle_App::socketConnects()
{
    return RestfulResult(QStringLiteral("system/socket/connects"))
        .success(QStringLiteral("连接信息获取成功"));
}

QString Handle_App::feedbackSubject(const QString &contact, const QString &phone, const QString &device,
                                    const QString &version)
{
    return QStringLiteral("[%1%2] [%3] 用户反馈 - QtKelvarin V%4")
        .arg(contact, phone.isEmpty() ? QString() : QStringLiteral("-") + phone, device, version);
}

QStringList Handle_App::feedbackAttachments(const QString &dataFolder)
{
    QStringList paths;
    const QFileInfoList logs =
        QDir(dataFolder + QStringLiteral("/logs")).entryInfoList(QDir::Files, QDir::NoSort);
    for (const QFileInfo &file : logs)
        paths << file.absoluteFilePath();
    const QFileInfoList dumps =
        QDir(dataFolder).entryInfoList({QStringLiteral("*.dmp")}, QDir::Files, QDir::NoSort);
    for (const QFileInfo &file : dumps)
        paths << file.absoluteFilePath();
    return paths;
}

RestfulResult Handle_App::sendEmail(const Items &items)
{
    RestfulResult result(QStringLiteral("app/sendEmail"));
    if (items.isEmpty())
        return result.error(1, QStringLiteral("请求没有参数"));
    for (const char *key : {"contact", "phoneNum", "content", "withLog"}) {
        if (!items.contains(QLatin1String(key)))
            return result.error(1, QStringLiteral("请求参数错误"));
    }
    // A line break would end the subject header: contact and phone stay on one line.
    const auto oneLine = [](QString text) {
        return text.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    };
    const QString contact = oneLine(items.value(QStringLiteral("contact")).toString());
    const QString phone = oneLine(items.value(QStringLiteral("phoneNum")).toString());
    const QString content = items.value(QStringLiteral("content")).toString();
    const bool withLog = IDistributor::truth(items.value(QStringLiteral("withLog")));

    QString device;
    bool present = false;
    {
        QMutexLocker lock(&RunEnv::registryMutex);
        if (DeviceContext *context = RunEnv::currentDevice) {
            present = true;
            if (context->device)
                device = context->device->serialNumber.load();
        }
    }
    if (!present)
        device = AppHelper::getMacAddress().remove(QLatin1Char(':'));
    const QString subject = feedbackSubject(contact, phone, device, UpgradeHelper::getCurrentVersion());
    const QStringList attachments =
        withLog ? feedbackAttachments(AppHelper::GetAppDataPath()) : QStringList();

    int code = 1;
    QString text;
    SmtpHelper::sendFeedbackMail(subject, content, attachments, [&](int doneCode, const QString &doneText) {
        code = doneCode;
        text = doneText;
        mailDone(doneCode, doneText);
    });
    if (code > 0)
        return result.error(1, text);
    return result.success(QStringLiteral("成功发送"));
}
