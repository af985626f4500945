#include "orm/data/DatacoreUtil.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "qui/Toast.h"

#include <QSaveFile>

QByteArray DatacoreUtil::toJsonArray(const QVector<const DataCore *> &records)
{
    QByteArray bytes("[");
    bool first = true;
    for (const DataCore *record : records) {
        if (!record)
            continue;
        const QByteArray json = record->toJson(true);
        // A record that could not be written is left out rather than break the array.
        if (json.isEmpty())
            continue;
        if (!first)
            bytes += ',';
        bytes += json;
        first = false;
    }
    bytes += ']';
    return bytes;
}

int DatacoreUtil::saveToJsonFile(const QVector<const DataCore *> &records, const QString &path)
{
    QSaveFile file(path);
    bool written = file.open(QIODevice::WriteOnly);
    if (written) {
        const QByteArray bytes = toJsonArray(records);
        written = file.write(bytes) == bytes.size() && file.commit();
    }
    if (written)
        return 0;

    QLOG_ERROR() << qUtf8Printable(QStringLiteral("Failed to create or write file:") + path)
                 << qUtf8Printable(file.errorString());
    Toast::showTip(2,
                   LangHelper::getUIString(
                       QStringLiteral("cjhxrwjsb"),
                       QStringLiteral("创建或写入文件失败, 请修改文件权限或者将程序安装到非系统盘!")),
                   2000);
    return 1;
}
