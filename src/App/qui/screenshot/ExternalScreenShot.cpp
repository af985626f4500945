#include "qui/screenshot/ExternalScreenShot.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "ScreenShotInterface.h"
#include "config/BaseSetting.h"
#include "config/Configurations.h"
#include "config/Engines.h"
#include "config/language/Languages.h"
#include "device/DeviceContext.h"
#include "form/floating/TranslationDialog.h"
#include "logic/client/OcrClient.h"
#include "logic/client/XFOcrClient.h"
#include "qui/Toast.h"
#include "util/AppHelper.h"
#include "util/PluginLoader.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QThread>
#include <QTimer>

namespace {

// The setting ScreenCaptureTimeoutMs; its default while the settings are not loaded.
int externalCaptureTimeoutMs()
{
    const int setting = Configurations::get()->appConfig.screenCaptureTimeoutMs;
    return setting > 0 ? setting : 300000;
}

} // namespace

Worker::Worker(ScreenShotInterface *plugin, QObject *parent) : QObject(parent), m_plugin(plugin) {}

Worker::~Worker() = default;

void Worker::runExternalProgram()
{
    QLOG_DEBUG() << "启动截屏插件";
    if (m_plugin)
        m_plugin->runCapture();
    emit captureReturned();
}

ExternalScreenShot *ExternalScreenShot::instance()
{
    static ExternalScreenShot *screenShot = nullptr;
    if (screenShot)
        return screenShot;
    ScreenShotInterface *plugin = availablePlugin(screenShotLoader, "Snapvo");
    if (!plugin) {
        QLOG_WARN() << "ExternalScreenShot: the screen capture plug-in is not available";
        Toast::showTip(2,
                       LangHelper::getUIString(QStringLiteral("i18n_screenshotPluginMissing"),
                                               QStringLiteral("截图插件加载失败")),
                       2000);
        return nullptr;
    }
    screenShot = new ExternalScreenShot(plugin);
    return screenShot;
}

ExternalScreenShot::ExternalScreenShot(ScreenShotInterface *plugin, QObject *parent)
    : QObject(parent), m_plugin(plugin), m_abandonTimer(new QTimer(this))
{
    m_abandonTimer->setSingleShot(true);
    connect(m_abandonTimer, &QTimer::timeout, this, &ExternalScreenShot::abandonCapture);
    if (m_plugin)
        connect(m_plugin, &ScreenShotInterface::finish, this, &ExternalScreenShot::processSnapshot);
}

ExternalScreenShot::~ExternalScreenShot()
{
    delete translationDialog.data();
}

TranslationDialog *ExternalScreenShot::dialog() const
{
    return translationDialog;
}

void ExternalScreenShot::setContext(DeviceContext *context)
{
    m_contextAlive = context ? context->aliveToken() : std::weak_ptr<int>();
    ContextContainer::setContext(context);
    if (!translationDialog) {
        translationDialog = new TranslationDialog(1, context, QStringLiteral("snapshot_ocrLanguage"),
                                                  QStringLiteral("snapshot_tranToLanguage"), nullptr);
        translationDialog->setIconHidden(true);
        translationDialog->setDialogHidden(false);
        translationDialog->refreshI18nUi();
    } else {
        // The dialog works for the device of the latest capture.
        translationDialog->setContext(context);
    }
}

void ExternalScreenShot::startCapture()
{
    if (capturing)
        return;
    capturing = true;

    auto *thread = new QThread();
    thread->setObjectName(QStringLiteral("ScreenCapture"));
    auto *next = new Worker(m_plugin);
    next->moveToThread(thread);
    worker = next;
    m_thread = thread;
    connect(thread, &QThread::started, next, &Worker::runExternalProgram);
    // The thread ends when the plug-in's runCapture returns; the worker goes on its own thread.
    connect(next, &Worker::captureReturned, thread, &QThread::quit, Qt::DirectConnection);
    connect(thread, &QThread::finished, next, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    m_abandonTimer->start(externalCaptureTimeoutMs());
    thread->start(QThread::InheritPriority);
}

void ExternalScreenShot::abandonCapture()
{
    if (!capturing)
        return;
    QLOG_WARN() << "ExternalScreenShot: the capture did not end within" << externalCaptureTimeoutMs()
                << "ms, abandoned";
    capturing = false;
}

void ExternalScreenShot::processSnapshot(int actionCode)
{
    QLOG_DEBUG() << "ExternalScreenShot::processSnapshot:" << actionCode;
    if (!capturing) {
        QLOG_DEBUG() << "ExternalScreenShot: no capture is waiting, result dropped";
        return;
    }
    m_abandonTimer->stop();
    capturing = false;
    if (context() && m_contextAlive.expired()) {
        QLOG_WARN() << "ExternalScreenShot: the device of the capture has gone, the capture is dropped";
        ContextContainer::setContext(nullptr);
        return;
    }
    if (actionCode != 8) {
        QLOG_DEBUG() << "unkown action code:" << actionCode;
        return;
    }

    QImage image;
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (mime && mime->hasImage())
        image = qvariant_cast<QImage>(mime->imageData());
    if (image.isNull()) {
        QLOG_WARN() << "ExternalScreenShot: the clipboard holds no picture, nothing to recognise";
        Toast::showTip(
            1,
            LangHelper::getUIString(QStringLiteral("i18n_screenshotNoImage"), QStringLiteral("未获取到截图")),
            2000);
        return;
    }
    if (!translationDialog)
        setContext(context());
    translationDialog->refreshI18nUi();

    const QString language = settingValue(QStringLiteral("snapshot_ocrLanguage")).toString();
    LanguageSetting *setting = Languages::get()->findLanguageSetting(Engines::OCR, language);
    if (!setting)
        QLOG_DEBUG() << "ExternalScreenShot ORC: No language is found, param - " << language
                     << "Defalut Use BaiduOcr";
    const int engineType = setting && setting->engine ? setting->engine->type : -1;

    const quint64 serial = ++m_serial;
    QPointer<ExternalScreenShot> self(this);
    if (!setting || engineType == Engines::BAIDU_OCR) {
        OcrClient::instance()->ocrGeneralBasic(
            image, language, [self, serial](QStringList lines, const QString &, int) {
                QLOG_DEBUG() << "baidu OCR return:" << lines.size() << "lines";
                if (self)
                    self->showRecognised(serial, AppHelper::join(lines, QStringLiteral(",")));
            });
    } else if (engineType == Engines::XF_OCR) {
        XFOcrClient::instance()->xfOcrGeneralBasic(image, setting->engine, [self, serial](QString text) {
            if (self)
                self->showRecognised(serial, text);
        });
    }
    translationDialog->show();
}

void ExternalScreenShot::showRecognised(quint64 serial, const QString &text)
{
    if (serial != m_serial) {
        QLOG_DEBUG() << "ExternalScreenShot: the result of an earlier capture is dropped";
        return;
    }
    if (!translationDialog)
        return;
    QLOG_DEBUG() << "ExternalScreenShot: recognised text of length" << text.size();
    translationDialog->setSourceText(text);
    translationDialog->translate(QString(), QString());
}
