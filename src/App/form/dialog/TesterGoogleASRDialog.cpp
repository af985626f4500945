#include "form/dialog/TesterGoogleASRDialog.h"

#include "ProgramThread.h"
#include "RunEnv.h"
#include "form/dialog/DebugStream.h"
#include "form/dialog/TestWorker.h"
#include "systems/OsHelperWin.h"
#include "util/AppHelper.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSysInfo>
#include <QVersionNumber>

TesterGoogleASRDialog::TesterGoogleASRDialog(QWidget *parent) : QDialog(parent)
{
    buildForm();
    QMetaObject::connectSlotsByName(this);
    m_debugStream = new DebugStream(m_pteTestResult);
    connect(m_pbSetEnv, &QPushButton::clicked, this, &TesterGoogleASRDialog::onPbSetEnvClicked);
    connect(m_buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

TesterGoogleASRDialog::~TesterGoogleASRDialog()
{
    // Running tests end by their own deadline; their lines are dropped with the window.
    delete m_debugStream;
}

void TesterGoogleASRDialog::buildForm()
{
    setObjectName(QStringLiteral("TesterGoogleASRDialog"));
    resize(721, 481);
    setWindowTitle(QStringLiteral("Dialog"));
    m_pteTestResult = new QPlainTextEdit(this);
    m_pteTestResult->setObjectName(QStringLiteral("pteTestResult"));
    m_pteTestResult->setGeometry(20, 20, 681, 391);
    m_pbStartTest = new QPushButton(QStringLiteral("Start Test"), this);
    m_pbStartTest->setObjectName(QStringLiteral("pbStartTest"));
    m_pbStartTest->setGeometry(20, 420, 101, 40);
    m_pbSetEnv = new QPushButton(QStringLiteral("SetEnv"), this);
    m_pbSetEnv->setObjectName(QStringLiteral("pbSetEnv"));
    m_pbSetEnv->setGeometry(130, 420, 101, 40);
    m_buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    m_buttonBox->setObjectName(QStringLiteral("buttonBox"));
    m_buttonBox->setGeometry(360, 430, 341, 41);
}

int TesterGoogleASRDialog::runningTests() const
{
    int running = 0;
    for (const QPointer<QThread> &thread : m_threads)
        running += thread ? 1 : 0;
    return running;
}

void TesterGoogleASRDialog::onLog(const QString &log)
{
    m_debugStream->write(log);
}

void TesterGoogleASRDialog::on_pbStartTest_clicked()
{
    onLog(QStringLiteral("start Google ASR test ...\n"));
    showOsInfo();
    if (checkEnvironment())
        startTest();
}

void TesterGoogleASRDialog::showOsInfo()
{
    // The kernel's version stands for the system's build numbers.
    const QVersionNumber kernel = QVersionNumber::fromString(QSysInfo::kernelVersion());
    onLog(QStringLiteral("OS info: ") + QSysInfo::prettyProductName() + QLatin1Char(' ') +
          QStringLiteral("%1.%2.%3\n")
              .arg(kernel.majorVersion())
              .arg(kernel.minorVersion())
              .arg(kernel.microVersion()));
}

bool TesterGoogleASRDialog::checkEnvironment()
{
    return OsHelperWin::getInstance()->CheckGoogleAsrEnv([this](const QString &line) { onLog(line); });
}

void TesterGoogleASRDialog::startTest()
{
    onLog(QStringLiteral("connecting Google ASR ...\n"));
    auto *thread = new ProgramThread();
    auto *worker = new TestWorker();
    worker->moveToThread(thread);
    connect(thread, &QThread::started, worker, &TestWorker::doWork);
    connect(worker, &TestWorker::log, this, &TesterGoogleASRDialog::onLog);
    // The worker goes with its thread's end; the thread then goes on the GUI thread.
    connect(worker, &TestWorker::finished, thread, &QThread::quit);
    connect(worker, &TestWorker::finished, worker, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    m_threads.removeAll(nullptr);
    m_threads.append(thread);
    thread->start(QThread::InheritPriority);
}

void TesterGoogleASRDialog::onPbSetEnvClicked()
{
    const bool set =
        OsHelperWin::getInstance()->SetEnvVariable(QStringLiteral("GRPC_DEFAULT_SSL_ROOTS_FILE_PATH"),
                                                   AppHelper::getAppDir() + QStringLiteral("/roots.pem"));
    onLog(set ? QStringLiteral("Success to set environment variable.\n")
              : QStringLiteral("Failed to set environment variable.\n"));
    RunEnv::setGoogleProxyVariable();
}
