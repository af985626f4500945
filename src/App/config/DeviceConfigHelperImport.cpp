#include "QsLog.h"
#include "config/DeviceConfigHelper.h"
#include "qui/QUIHelper.h"

#include <QCoreApplication>

void DeviceConfigHelper::reportWrongType(const QString &actual, const QString &expected)
{
    const QString text = QCoreApplication::translate("TNotify", "导入数据的实际类型为%1, 和预期类型%2不匹配")
                             .arg(actual, expected);
    QLOG_WARN() << qUtf8Printable(text);
    QUIHelper::showMessageBox(text, 0);
}
