#include "form/dialog/PakageHelperDialog.h"

#include "CommandLine.h"
#include "QsLog.h"
#include "RunEnv.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/IDeviceFactory.h"
#include "device/ProductInfo.h"
#include "qui/LanguageWorker.h"
#include "qui/QUIHelper.h"
#include "util/AppHelper.h"
#include "util/CloudConfigHelper.h"
#include "util/LogFollower.h"

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QListView>
#include <QMutexLocker>
#include <QPushButton>
#include <QSpacerItem>
#include <QStringListModel>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>
#include <utility>

namespace {

const QString unknownDeviceText = QStringLiteral("没有找到对应的设备，请检查设置");

QString htmlFolder()
{
    return AppHelper::GetAppDataPath() + QStringLiteral("/assets/html");
}

QString languageFolder()
{
    return AppHelper::GetAppDataPath() + QStringLiteral("/config/language");
}

QString logFilePath()
{
    return AppHelper::GetAppDataPath() + QStringLiteral("/logs/log.txt");
}

// A hexadecimal id as typed, with or without "0x"; 0 when it does not parse.
int hexValue(const QString &text)
{
    QString digits = text.trimmed();
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        digits = digits.mid(2);
    bool ok = false;
    const int value = digits.toInt(&ok, 16);
    return ok ? value : 0;
}

int decimalValue(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? value : 0;
}

// The context the last successful lookup made current; it stays current (and alive) until a
// later lookup replaces it or the process ends.
struct LookedUpDevice
{
    std::unique_ptr<DeviceContext> context;
    ~LookedUpDevice()
    {
        QMutexLocker lock(&RunEnv::registryMutex);
        if (RunEnv::currentDevice == context.get())
            RunEnv::currentDevice = nullptr;
    }
};

LookedUpDevice &lookedUpDevice()
{
    static LookedUpDevice device;
    return device;
}

// Loads every catalogue and makes the device current when a factory knows it; the context made
// for it, or null (the current device unchanged).
DeviceContext *lookUpDevice(const QString &vid, const QString &pid, const QString &model,
                            const QString &usagePage)
{
    QLOG_INFO() << "初始化所有的工厂";
    IDeviceFactory::initAll();
    auto context = std::make_unique<DeviceContext>();
    auto *hardware = new DeviceHardwareInfo;
    hardware->model = decimalValue(model);
    hardware->vendorId = hexValue(vid);
    hardware->productId = hexValue(pid);
    hardware->usagePage = hexValue(usagePage);
    context->device = hardware;
    context->setCatalogueMatch(nullptr, nullptr);
    for (IDeviceFactory *factory : IDeviceFactory::factoryList()) {
        if (!factory->match(context.get()))
            continue;
        DeviceContext *matched = context.get();
        std::unique_ptr<DeviceContext> previous;
        {
            QMutexLocker lock(&RunEnv::registryMutex);
            RunEnv::currentDevice = matched;
            previous = std::exchange(lookedUpDevice().context, std::move(context));
        }
        return matched;
    }
    return nullptr;
}

// The current device's product and identifier, taken together under the registry lock.
DeviceContext::CatalogueMatch currentMatch()
{
    QMutexLocker lock(&RunEnv::registryMutex);
    return RunEnv::currentDevice ? RunEnv::currentDevice->catalogueMatch() : DeviceContext::CatalogueMatch{};
}

void requestAppLanguages(const RequestGroup::Done &done)
{
    QLOG_INFO() << "拉取Kelvarin(主应用)国际化资源, 输出目录 - " << QUIHelper::languagePackFolder();
    QUIHelper::requestAppLanguages(done);
}

} // namespace

void PakageHelperDialogUi::setupUi(QDialog *dialog)
{
    dialog->setObjectName(QStringLiteral("PakageHelperDialog"));
    dialog->resize(479, 612);
    dialog->setWindowTitle(QStringLiteral("打包助手"));
    verticalLayout_2 = new QVBoxLayout(dialog);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(5);
    const auto labelNamed = [&](const char *name) {
        auto *label = new QLabel(dialog);
        label->setObjectName(QLatin1String(name));
        verticalLayout_2->addWidget(label);
        return label;
    };
    lbDeviceInfo = labelNamed("lbDeviceInfo");
    lbTemp = labelNamed("lbTemp");
    lbProductInfo = labelNamed("lbProductInfo");
    const auto row = [&](const char *name) {
        auto *layout = new QHBoxLayout();
        layout->setObjectName(QLatin1String(name));
        const QMargins margins = layout->contentsMargins();
        layout->setContentsMargins(margins.left(), 0, margins.right(), margins.bottom());
        verticalLayout_2->addLayout(layout);
        return layout;
    };
    const auto button = [&](QHBoxLayout *layout, const char *name, const QString &text) {
        auto *b = new QPushButton(text, dialog);
        b->setObjectName(QLatin1String(name));
        layout->addWidget(b);
        return b;
    };
    horizontalLayout = row("horizontalLayout");
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    btnCleanResource = button(horizontalLayout, "btnCleanResource", QStringLiteral("清理资源"));
    btnRetrieveResource = button(horizontalLayout, "btnRetrieveResource", QStringLiteral("拉取资源"));
    horizontalLayout_2 = row("horizontalLayout_2");
    horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    btnCheckFolder = button(horizontalLayout_2, "btnCheckFolder", QStringLiteral("检查目录"));
    horizontalLayout_3 = row("horizontalLayout_3");
    listView = new QListView(dialog);
    listView->setObjectName(QStringLiteral("listView"));
    verticalLayout_2->addWidget(listView);
}

PakageHelperDialog::PakageHelperDialog(QWidget *parent)
    : QDialog(parent), ui(new PakageHelperDialogUi), logModel(new QStringListModel(this)),
      m_logTimer(new QTimer(this)), m_follower(std::make_unique<LogFollower>())
{
    ui->setupUi(this);
    QMetaObject::connectSlotsByName(this);
    ui->listView->setModel(logModel);
    connect(m_logTimer, &QTimer::timeout, this, &PakageHelperDialog::checkLogFile);
    m_logTimer->start(logCheckMs);
    const DeviceContext::CatalogueMatch match = currentMatch();
    if (match.product) {
        DeviceContext *current = nullptr;
        {
            QMutexLocker lock(&RunEnv::registryMutex);
            current = RunEnv::currentDevice;
        }
        QLOG_INFO() << "获取到配置 - " + match.product->summaryText() << ",RunEnv::currentDevice" << current;
        ui->lbProductInfo->setText(match.product->summaryText());
        if (match.ident)
            ui->lbDeviceInfo->setText(
                QStringLiteral("Device: %1,").arg(ProductInfo::identifierText(*match.ident)));
    }
}

PakageHelperDialog::~PakageHelperDialog()
{
    delete ui;
}

void PakageHelperDialog::pullResources(const QString &vid, const QString &pid, const QString &model,
                                       const QString &tenantName, const std::function<void(bool ok)> &done)
{
    if (!lookUpDevice(vid, pid, model, QStringLiteral("0xff03"))) {
        QLOG_ERROR() << unknownDeviceText;
        QUIHelper::showMessageBox(unknownDeviceText, 0);
        throw std::runtime_error(unknownDeviceText.toStdString());
    }
    QUIHelper::setPackageMode(true);
    requestAppLanguages(done);
    QLOG_INFO() << "拉取H5页面(设备页面)国际化资源";
    QUIHelper::requestH5Languages(hexValue(vid), hexValue(pid), decimalValue(model), QString(), done);
    QLOG_INFO() << "打包拉取云端配置资源";
    CloudConfigHelper::requestCloudConfig(tenantName, done);
}

void PakageHelperDialog::findConfiguredDevice(const QString &vid, const QString &pid, const QString &model,
                                              const QString &usagePage, const QString &tenantName)
{
    this->vid = vid;
    this->pid = pid;
    this->model = model;
    this->usagePage = usagePage;
    this->tenantName = tenantName;
    // Filled piece by piece: a typed "%1" stays as typed.
    ui->lbDeviceInfo->setText(QStringLiteral("VID: ") + vid + QStringLiteral(", PID: ") + pid +
                              QStringLiteral(", Model: ") + model + QStringLiteral(", usagePage: ") +
                              usagePage);
    DeviceContext *context = lookUpDevice(vid, pid, model, usagePage);
    const ProductInfoPtr product = context ? context->productInfo() : nullptr;
    if (!product) {
        ui->lbProductInfo->setText(QStringLiteral("!!! 没有找到对应的设备, 请检查设置"));
        return;
    }
    QLOG_INFO() << "获取到配置 - " + product->summaryText() << ",RunEnv::currentDevice" << context;
    ui->lbProductInfo->setText(product->summaryText());
}

void PakageHelperDialog::on_btnRetrieveResource_clicked()
{
    requestAppLanguages({});
    QLOG_INFO() << "拉取H5页面(设备页面)国际化资源";
    if (vid.isEmpty() && pid.isEmpty()) {
        const DeviceContext::CatalogueMatch match = currentMatch();
        if (match.ident)
            QUIHelper::requestH5Languages(match.ident->vid, match.ident->pid, match.ident->model,
                                          match.ident->uuid);
        else
            QLOG_WARN() << "No current device: the device pages' languages are not pulled";
    } else {
        QUIHelper::requestH5Languages(hexValue(vid), hexValue(pid), decimalValue(model), QString());
    }
    QLOG_INFO() << "打包拉取云端配置资源";
    CloudConfigHelper::requestCloudConfig(tenantName);
}

void PakageHelperDialog::on_btnCleanResource_clicked()
{
    // The list files, then every pack: in the pack folder and where earlier versions kept them.
    for (const QString &location : {languageFolder(), QUIHelper::languagePackFolder()}) {
        const QDir folder(location);
        const QStringList names = folder.entryList(
            QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
        for (const QString &name : names) {
            const QString path = folder.filePath(name);
            if (name.contains(QLatin1String("app_languages.json")) ||
                name.contains(QLatin1String("h5_languages.json"))) {
                AppHelper::removeFile(path);
                continue;
            }
            QFile file(path);
            if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = file.readAll();
            file.close();
            if (QJsonDocument::fromJson(bytes).isObject())
                AppHelper::removeFile(path);
        }
    }
}

QString PakageHelperDialog::deviceLanguageLocation()
{
    const QString html = htmlFolder();
    const QString fallback = html + QStringLiteral("/device/lang/local.js");
    const ProductInfoPtr product = currentMatch().product;
    if (!product)
        return fallback;
    const QString folder = LanguageWorker::devicePageFolder(html, product->tabs, product->name);
    return folder.isEmpty() ? fallback : folder;
}

void PakageHelperDialog::on_btnCheckFolder_clicked()
{
    AppHelper::openLocalPath(languageFolder());
    AppHelper::openLocalPath(deviceLanguageLocation());
    AppHelper::openLocalPath(htmlFolder() + QStringLiteral("/common/lang"));
}

void PakageHelperDialog::checkLogFile()
{
    const QFileInfo info(logFilePath());
    if (!info.exists() || info.size() == logFileInfo.size())
        return;
    logFileInfo = info;
    reloadLog();
}

void PakageHelperDialog::reloadLog()
{
    // The tail only: the first read and a file that rotation made smaller start over; growth is
    // read from where the last read ended.
    QStringList lines;
    if (m_follower->path() != logFileInfo.absoluteFilePath() || m_follower->position() > logFileInfo.size()) {
        m_follower->setPath(logFileInfo.absoluteFilePath());
        lines = m_follower->readLast(logLines);
    } else {
        lines = logModel->stringList() + m_follower->readNew(logLines);
    }
    if (m_follower->lastReadFailed())
        return;
    if (lines.size() > logLines)
        lines = lines.mid(lines.size() - logLines);
    logModel->setStringList(lines);
    ui->listView->scrollToBottom();
}

void PakageHelper::pullResources(const QString &vid, const QString &pid, const QString &model,
                                 const QString &tenantName)
{
    // Three request kinds, each counted until it has ended.
    *m_pending += 3;
    const std::shared_ptr<int> pending = m_pending;
    const std::shared_ptr<int> failed = m_failed;
    try {
        PakageHelperDialog::pullResources(vid, pid, model, tenantName, [pending, failed](bool ok) {
            --*pending;
            if (!ok)
                ++*failed;
        });
    } catch (...) {
        *m_pending -= 3;
        throw;
    }
}

int PakageHelper::failedRequests() const
{
    return *m_failed + *m_pending;
}

void PakageHelper::finishPull()
{
    LanguageWorker::stop(workerStopMs);
}

QWidget *PakageHelper::createDialog(const CommandLine &commandLine)
{
    auto *dialog = new PakageHelperDialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->findConfiguredDevice(commandLine.vid, commandLine.pid, commandLine.model, commandLine.usagePage,
                                 commandLine.tenantName);
    return dialog;
}
