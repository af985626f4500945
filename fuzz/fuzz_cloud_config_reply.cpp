// Replies of the configuration service: a project setting, written as a packaged catalogue.
#include "FuzzSupport.h"
#include "util/CloudConfigHelper.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// An images address would start a download (and a name lookup): it is taken out first.
QString withoutImages(const QByteArray &input)
{
    QJsonDocument document = QJsonDocument::fromJson(input);
    QJsonObject reply = document.object();
    QJsonObject datas = reply.value(QStringLiteral("datas")).toObject();
    QJsonObject data = datas.value(QStringLiteral("data")).toObject();
    QJsonObject driverSetting = data.value(QStringLiteral("driverSetting")).toObject();
    if (!driverSetting.contains(QStringLiteral("deviceImages")))
        return QString::fromUtf8(input);
    driverSetting.remove(QStringLiteral("deviceImages"));
    data.insert(QStringLiteral("driverSetting"), driverSetting);
    datas.insert(QStringLiteral("data"), data);
    reply.insert(QStringLiteral("datas"), datas);
    return QString::fromUtf8(QJsonDocument(reply).toJson());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    KelvarinFuzz::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString body = withoutImages(KelvarinFuzz::bytes(data, size));
    const QJsonObject product{{QStringLiteral("id"), QStringLiteral("1")},
                              {QStringLiteral("model"), QStringLiteral("M")}};
    CloudConfigHelper::respondDeviceJsonSuccess(body, product, true,
                                                [](int, const QString &, const QString &) {});
    return 0;
}
