#include "Proxvel.h"

#include "ProxySpeedTester.h"
#include "QsLog.h"
#include "TestConfig.h"
#include "TesterProxyDialog.h"

Proxvel::Proxvel() = default;

Proxvel::~Proxvel()
{
    for (const QPointer<TesterProxyDialog> &dialog : qAsConst(m_dialogs))
        delete dialog.data();
}

void Proxvel::setProxyList(const QString &proxies)
{
    TestConfig::instance()->setProxyList(proxies.split(QLatin1Char(';')));
}

void Proxvel::setEngineConfig(const QString &engines)
{
    TestConfig::instance()->setEngineConfig(engines);
}

void Proxvel::showTesterDialog(const QString &language)
{
    auto *dialog =
        new TesterProxyDialog(nullptr, !language.contains(QLatin1String("zh"), Qt::CaseInsensitive));
    connect(dialog, &TesterProxyDialog::switchProxy, this, &Proxvel::onSwitchProxy);
    m_dialogs.append(dialog);
    dialog->show();
}

void Proxvel::startTest()
{
    QLOG_DEBUG() << "testProxySpeed";
    if (m_tester) {
        // The replaced test may be the one whose result is being delivered right now.
        m_tester->abandon();
        m_tester->disconnect(this);
        m_tester->setObjectName(QString());
        m_tester->deleteLater();
    }
    // A child, so that it goes with the root object.
    m_tester = new ProxySpeedTester(this);
    m_tester->setObjectName(QStringLiteral("tester"));
    connect(m_tester, &ProxySpeedTester::testFinished, this, &Proxvel::testFinished);
}

void Proxvel::onSwitchProxy(QString proxy)
{
    emit switchProxy(proxy);
}

void Proxvel::testFinished(QMap<QString, qint64> &elaps)
{
    emit speedTestFinished(elaps);
}
