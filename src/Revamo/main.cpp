// Revamo, the updater: "Revamo do_local_update <program path>".
#include "LocalUpdate.h"

#include <QCoreApplication>
#include <QDebug>
#include <QStringList>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The program's name: its data folder is found under it.
    QCoreApplication::setApplicationName(QStringLiteral("Zarn"));
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3 || args.at(1) != QLatin1String("do_local_update")) {
        qWarning().noquote() << "usage: Revamo do_local_update <program path>";
        return 64;
    }
    LocalUpdate update(args.at(2));
    return int(update.run());
}
