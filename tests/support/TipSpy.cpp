#include "TipSpy.h"

#include "qui/Toast.h"

#include <QCoreApplication>

namespace KelvarinTest {

TipSpy::TipSpy() : m_spy(flushed(), &Toast::tipRequested) {}

Toast *TipSpy::flushed()
{
    QCoreApplication::sendPostedEvents(Toast::instance(), QEvent::MetaCall);
    return Toast::instance();
}

QStringList TipSpy::texts()
{
    flushed();
    QStringList list;
    for (const QList<QVariant> &tip : qAsConst(m_spy))
        list << QStringLiteral("%1|%2|%3")
                    .arg(tip.at(0).toInt())
                    .arg(tip.at(1).toString())
                    .arg(tip.at(2).toInt());
    return list;
}

QStringList TipSpy::messages()
{
    flushed();
    QStringList list;
    for (const QList<QVariant> &tip : qAsConst(m_spy))
        list << tip.at(1).toString();
    return list;
}

} // namespace KelvarinTest
