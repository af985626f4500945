#include "CommandLine.h"

#include "QsLog.h"

#include <QDebug>

bool hiddenStart = false;

namespace CommandLineOptions {

struct ValueOption
{
    const char *name;
    QString CommandLine::*field;
};

const ValueOption valueOptions[] = {
    {"-vid", &CommandLine::vid},     {"-pid", &CommandLine::pid},
    {"-model", &CommandLine::model}, {"-usagePage", &CommandLine::usagePage},
    {"-mode", &CommandLine::mode},   {"-tenantName", &CommandLine::tenantName},
};

} // namespace CommandLineOptions

CommandLine CommandLine::parse(const QStringList &arguments)
{
    CommandLine result;
    for (const QString &argument : arguments) {
        qDebug().noquote() << "param" << argument;
        if (argument.compare(QLatin1String("-h"), Qt::CaseInsensitive) == 0) {
            result.hidden = true;
            continue;
        }
        for (const auto &option : CommandLineOptions::valueOptions) {
            if (argument.compare(QLatin1String(option.name), Qt::CaseInsensitive) != 0)
                continue;
            // The value follows the first argument written exactly like this one.
            const int at = arguments.indexOf(argument);
            if (at + 1 < arguments.size())
                result.*option.field = arguments.at(at + 1);
            else if (!result.missingValues.contains(argument))
                result.missingValues << argument;
            break;
        }
    }
    return result;
}

CommandLine CommandLine::read(const QStringList &arguments)
{
    hiddenStart = false;
    CommandLine result = parse(arguments);
    for (const QString &option : qAsConst(result.missingValues))
        QLOG_WARN() << "Command-line option" << option << "has no value; it is ignored";
    hiddenStart = result.hidden;
    return result;
}

bool CommandLine::isPackageMode() const
{
    return !vid.isEmpty() && !pid.isEmpty() && !model.isEmpty();
}

bool CommandLine::isWindowless() const
{
    return mode.contains(QLatin1String("noui"), Qt::CaseInsensitive);
}
