#include "logic/businessLogic/workflow/typing/TypeImp.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "config/BaseSetting.h"
#include "config/Engines.h"
#include "config/language/Languages.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/IDeviceLogic.h"
#include "device/ProductInfo.h"
#include "form/IWebPageHost.h"
#include "form/floating/TypingTextWidget.h"
#include "form/floating/TypingTransDialog.h"
#include "logic/businessLogic/AsrEngine/IAsrEngine.h"
#include "orm/http/HttpClient.h"
#include "orm/http/HttpInterceptor.h"
#include "qui/Toast.h"
#include "util/AppHelper.h"
#include "util/LocalUdpNotice.h"
#include "util/LoopbackListener.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QPointer>
#include <QScreen>
#include <QTextCodec>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <utility>

namespace {

const int kGoogleEngineType = Engines::GOOGLE_ASR;

bool containsMark(const QString &mark, const char *name)
{
    return mark.contains(QLatin1String(name), Qt::CaseInsensitive);
}

const BaseSetting &defaultSettings()
{
    static const BaseSetting defaults;
    return defaults;
}

} // namespace

TypeImp::TypeImp(DeviceContext *context)
    : context(context), m_contextLife(context ? context->aliveToken() : std::weak_ptr<int>())
{
    // The language of the device's recognition gives the bubble its title; none when the
    // setting names no language of the catalogue.
    QString title;
    const LanguageSetting *language = Languages::get()->findLanguageSetting(
        Engines::ASR, setting(QStringLiteral("asr_languageAndAccent")).toString());
    if (language && language->param)
        title = language->param->displayName;
    bubble = new TypingTextWidget(7, title);
    bubble->setContext(context);
    bubble->hide();

    transDialog = new TypingTransDialog(context, QStringLiteral("translation_fromLanguage"),
                                        QStringLiteral("translation_toLanguage"));
    connect(transDialog, &TypingTransDialog::textSent, this, &TypeImp::receiveText);

    network = new QNetworkAccessManager(this);
    // The hand-over goes to a program on this machine, never through a proxy.
    network->setProxy(QNetworkProxy::NoProxy);
    udpSocket = new QUdpSocket();
    m_runs.append(Run{});

    m_translator = [](const QString &text, const QString &from, const QString &to,
                      const TranslationClient::TranslateCallback &callback) {
        TranslationClient::instance()->translate(text, from, to, callback);
    };
}

TypeImp::~TypeImp()
{
    delete udpSocket;
    delete bubble;
    delete transDialog;
}

QVariant TypeImp::setting(const QString &name) const
{
    QVariant value;
    if (context && context->setting)
        value = context->setting->read(name);
    if (!value.isValid())
        value = defaultSettings().read(name);
    return value;
}

bool TypeImp::contextAlive() const
{
    return context && !m_contextLife.expired();
}

TypeImp::Texts TypeImp::texts() const
{
    QMutexLocker lock(&m_textMutex);
    const Run &run = m_runs.last();
    return Texts{run.oldText, run.partialText, run.wholeText};
}

void TypeImp::setNextSource(quint64 source)
{
    QMutexLocker handling(&m_handleMutex);
    m_nextSource = source;
}

void TypeImp::endRun(quint64 source)
{
    if (!source)
        return;
    {
        QMutexLocker handling(&m_handleMutex);
        for (Run &run : m_runs) {
            if (run.source == source)
                run.ended = true;
        }
        releaseHeld();
    }
    runDueActions();
}

bool TypeImp::runComplete(quint64 id)
{
    QMutexLocker handling(&m_handleMutex);
    for (const Run &run : m_runs) {
        if (run.id == id)
            return (run.ended || !run.source) && run.held.isEmpty() && !run.stopHeld;
    }
    return true;
}

void TypeImp::afterStopDue(quint64 run, bool handOver)
{
    for (AfterStop &pending : m_afterStops) {
        if (pending.run == run && pending.handOver == handOver)
            pending.due = true;
    }
    runDueActions();
}

void TypeImp::runDueActions()
{
    while (!m_afterStops.isEmpty()) {
        const AfterStop &next = m_afterStops.first();
        if (!next.due || !runComplete(next.run))
            return;
        const AfterStop action = m_afterStops.takeFirst();
        if (action.handOver)
            runHandOver(action);
        else
            runPageAction();
    }
}

int TypeImp::runOf(quint64 source) const
{
    const int current = m_runs.size() - 1;
    if (!source)
        return current;
    for (int i = current; i >= 0; --i) {
        if (m_runs.at(i).source == source)
            return i;
    }
    // A run announced without a source takes whatever no other run claims.
    return m_runs.at(current).source ? -1 : current;
}

TypeImp::Modes TypeImp::liveModes() const
{
    Modes modes;
    modes.translation = translationMode;
    modes.bubbleOnly = bubbleOnly;
    modes.outputMode = outputMode;
    modes.customJs = customJs;
    modes.google = googleEngine;
    modes.engineType = engineType;
    modes.handOver = context && context->deferTyping.load();
    return modes;
}

// Runs before the current one whose producer has ended and that have nothing left go; a
// hand-over still due keeps their text.
void TypeImp::pruneRuns()
{
    while (m_runs.size() > 1 && m_runs.first().ended && m_runs.first().held.isEmpty() &&
           !m_runs.first().stopHeld) {
        Run gone;
        {
            QMutexLocker lock(&m_textMutex);
            gone = m_runs.takeFirst();
        }
        for (AfterStop &pending : m_afterStops) {
            if (pending.handOver && pending.run == gone.id && !pending.kept) {
                pending.text = gone.wholeText;
                pending.kept = true;
            }
        }
    }
}

// The oldest run is never held: its held output goes out, and once it has ended, the next's.
void TypeImp::releaseHeld()
{
    for (;;) {
        pruneRuns();
        Run &first = m_runs.first();
        if (first.held.isEmpty() && !first.stopHeld)
            return;
        const QList<AsrResult> held = std::exchange(first.held, {});
        for (const AsrResult &result : held)
            handleResult(0, result);
        if (m_runs.first().stopHeld) {
            m_runs.first().stopHeld = false;
            stopOutput(0);
        }
    }
}

void TypeImp::setTranslator(Translator translator)
{
    m_translator = std::move(translator);
}

void TypeImp::setScheduler(Scheduler scheduler)
{
    m_scheduler = std::move(scheduler);
}

void TypeImp::schedule(int delayMs, std::function<void()> step)
{
    if (m_scheduler) {
        m_scheduler(delayMs, std::move(step));
        return;
    }
    // Bound to the stage: the step dies with it; it checks the context before it acts.
    QTimer::singleShot(delayMs, Qt::PreciseTimer, this, std::move(step));
}

QString TypeImp::getCurrentViewMark() const
{
    IWebPageHost *host = IWebPageHost::installed();
    return host ? host->currentViewMark() : QString();
}

QPoint TypeImp::transDialogPosition(const QRect &available, const QSize &size)
{
    // On a short screen the title bar stays reachable.
    return QPoint(std::max(available.left(), available.right() - size.width() + 1),
                  std::max(available.top(), available.bottom() - size.height() - 99));
}

void TypeImp::refreshOutputMode()
{
    bool ok = false;
    int mode = setting(QStringLiteral("asr_typingOutputMode")).toInt(&ok);
    if (!ok)
        mode = -1;
    outputMode = mode;
    // Modes 1 and 3 are the receiver's live typing (3 only with the Google recogniser).
    bubbleOnly = mode != 1 && mode != 3;
    // A mark of an earlier run does not carry over.
    customJs = false;
    bubble->updatePosition();

    if (context && context->selectedAction.load()) {
        const QString mark = getCurrentViewMark();
        QLOG_DEBUG() << "m_context->actionMark:" << mark;
        if (containsMark(mark, "WebJs") || containsMark(mark, "CustomJs"))
            bubbleOnly = false;
        if (containsMark(mark, "CustomJs"))
            customJs = true;
    }
}

bool TypeImp::startHandle()
{
    QMutexLocker handling(&m_handleMutex);
    {
        QMutexLocker lock(&m_textMutex);
        // Records without a source cannot be told apart: their run ends here.
        if (!m_runs.last().source)
            m_runs.last().ended = true;
        Run run;
        run.id = ++m_run;
        run.source = m_nextSource;
        m_runs.append(run);
        m_nextSource = 0;
    }
    pruneRuns();
    handling.unlock();
    refreshOutputMode();
    handling.relock();
    m_runs.last().modes = liveModes();
    handling.unlock();
    appStateAtStart = QGuiApplication::applicationState();

    if (translationMode && transDialog && setting(QStringLiteral("translation_dialogMode")).toBool()) {
        transDialog->refreshI18nUi();
        if (transDialog->isHidden()) {
            QRect area;
            if (const QScreen *screen = AppHelper::getCurrentScreen())
                area = screen->availableGeometry();
            else if (IWebPageHost *host = IWebPageHost::installed())
                area = host->lastAvailableGeometry();
            if (!area.isNull())
                transDialog->move(transDialogPosition(area, transDialog->size()));
            transDialog->show();
        }
        // The run's sentences go to the dialog's run shown now, also once that has been sent.
        QMutexLocker handlingRun(&m_handleMutex);
        m_runs.last().dialogRun = transDialog->currentRun();
    }
    bubble->start();
    return true;
}

void TypeImp::queueBubbleText(const QString &text)
{
    QMetaObject::invokeMethod(bubble, "updateText", Qt::QueuedConnection, Q_ARG(QString, text));
}

QSharedPointer<WorkData> TypeImp::messageHandle(QSharedPointer<WorkData> data)
{
    if (!data || !data->isType(NodeType_Asr) || !data->payload)
        return {};
    const AsrResult result = *static_cast<const AsrResult *>(data->payload);
    QMutexLocker handling(&m_handleMutex);
    const int index = runOf(data->source);
    if (index < 0) {
        QLOG_WARN() << "TypeImp: a result of an ended run dropped, source" << data->source;
        return {};
    }
    // A later run's output waits for every earlier run's end.
    if (index > 0) {
        m_runs[index].held.append(result);
        return {};
    }
    handleResult(index, result);
    return {};
}

// The current run follows the modes as they are now; an earlier one keeps those of its start.
// Only the current run shows its text in the bubble.
void TypeImp::handleResult(int index, const AsrResult &result)
{
    Run &run = m_runs[index];
    const bool current = index == m_runs.size() - 1;
    const Modes modes = current ? liveModes() : run.modes;
    const bool isFinal = result.isCorrectFinish;

    if (modes.translation) {
        if (!isFinal) {
            QMutexLocker lock(&m_textMutex);
            run.partialText = result.text;
            return;
        }
        {
            QMutexLocker lock(&m_textMutex);
            run.wholeText += result.finishText;
        }
        handleTranslationText(result.finishText, run.dialogRun);
        return;
    }

    if (isFinal) {
        const QString text = result.finishText;
        QString old;
        QString whole;
        {
            QMutexLocker lock(&m_textMutex);
            run.wholeText += text;
            whole = run.wholeText;
            old = run.oldText;
        }
        // The whole text goes to a local program after the stop.
        if (modes.handOver)
            return;
        if (modes.bubbleOnly) {
            emit typingSignal(context, text, QString(), whole, -1, m_contextLife);
            if (current) {
                queueBubbleText(text);
                queueBubbleText(QString());
            }
            QLOG_TRACE() << "TypeImp::messageHandle: " << text.size() << "chars";
        } else if (modes.outputMode == 3 && !modes.google) {
            emit typingSignal(context, text, QString(), whole, -1, m_contextLife);
        } else {
            emit typingSignal(context, text, old, whole, result.isFinish, m_contextLife);
            QLOG_TRACE() << "TypeImp::messageHandle: " << text.size() << "chars";
        }
        QMutexLocker lock(&m_textMutex);
        run.oldText.clear();
        run.partialText.clear();
        return;
    }

    const QString text = result.text;
    const QString partial = run.partialText;
    const QString whole = run.wholeText;
    if (modes.bubbleOnly) {
        QLOG_DEBUG() << "m_pDialog->setText:" << text.size() << "chars";
        if (current)
            queueBubbleText(text);
    } else if (!modes.customJs && !modes.handOver) {
        const int mode = modes.outputMode;
        if (mode == 1 || (context && context->selectedAction.load()) || (mode == 3 && modes.google))
            emit typingSignal(context, text, partial, whole, -1, m_contextLife);
    }
    QMutexLocker lock(&m_textMutex);
    run.partialText = text;
    run.oldText = text;
}

bool TypeImp::stopHandle()
{
    QLOG_TRACE() << "语音打字关闭对话框!!";
    bubble->stop();
    if (!translationMode && bubbleOnly)
        bubble->updateText(QString());
    {
        QMutexLocker handling(&m_handleMutex);
        const int index = m_runs.size() - 1;
        // After the run's held results.
        if (index > 0)
            m_runs[index].stopHeld = true;
        else
            stopOutput(index);
    }

    const bool hasAction = context && context->selectedAction.load();
    QLOG_TRACE() << "m_context->selectedAction" << hasAction;
    // Each waits for the run's end as well: a later final belongs to the text and before the Enter.
    const quint64 run = m_run;
    if (hasAction) {
        QLOG_DEBUG() << "getCurrentViewMark : " << getCurrentViewMark();
        m_afterStops.append(AfterStop{run, false, false, false, QString()});
        schedule(AfterStopDelayMs, [this, run] { afterStopDue(run, false); });
    }
    if (context && context->deferTyping.load()) {
        m_afterStops.append(AfterStop{run, true, false, false, QString()});
        schedule(AfterStopDelayMs, [this, run] { afterStopDue(run, true); });
    }
    QLOG_DEBUG() << "stopHandle";
    return true;
}

void TypeImp::stopOutput(int index)
{
    const Run &run = m_runs.at(index);
    const Modes modes = index == m_runs.size() - 1 ? liveModes() : run.modes;
    // A Google run without a final result: its last interim text is the result.
    if (modes.engineType != kGoogleEngineType || !run.wholeText.isEmpty())
        return;
    if (!modes.translation && modes.bubbleOnly && !modes.handOver)
        emit typingSignal(context, run.partialText, QString(), run.wholeText, -1, m_contextLife);
    if (modes.translation && !run.partialText.isEmpty())
        handleTranslationText(run.partialText, run.dialogRun);
}

void TypeImp::runPageAction()
{
    if (!contextAlive()) {
        QLOG_DEBUG() << "TypeImp: device gone, page action skipped";
        return;
    }
    const QString mark = getCurrentViewMark();
    if (containsMark(mark, "TypingEnter")) {
        emit typingEnterSignal(context, m_contextLife);
    } else if (containsMark(mark, "CustomJs")) {
        const std::shared_ptr<const KeyAction> selected = context->selectedAction.load();
        IWebPageHost *host = IWebPageHost::installed();
        if (host && selected) {
            // The window the logic preloaded for the action, found by its key.
            KeyAction action = *selected;
            action.spare = context->logic ? context->logic->preloadedWindow(action.key) : nullptr;
            host->sendCustomJsText(&action);
        }
        context->selectedAction = nullptr;
        customJs = false;
    } else {
        context->selectedAction = nullptr;
    }
}

void TypeImp::runHandOver(const AfterStop &handOver)
{
    const quint64 run = handOver.run;
    if (!contextAlive()) {
        QLOG_DEBUG() << "TypeImp: device gone, hand-over skipped";
        return;
    }
    // A run started since owns the bubble and the flag.
    const bool latest = run == m_run;
    if (latest)
        context->deferTyping = false;
    const int product = context->device ? int(context->device->model) : DeviceHardwareInfo::UnknownModel;
    QString text = handOver.kept ? handOver.text : texts().wholeText;
    if (!handOver.kept) {
        QMutexLocker lock(&m_textMutex);
        for (const Run &own : m_runs) {
            if (own.id == run)
                text = own.wholeText;
        }
    }
    const bool http = product == 22 || product == 1058 || product == 2147;
    const bool udp = product == 40;
    if (http || udp) {
        // The text goes only to a receiver of this user; another user's socket on the port
        // gets nothing, and the text stays in the bubble.
        QString why;
        if (!LoopbackListener::ownedByThisUser(http ? LoopbackListener::Protocol::Tcp
                                                    : LoopbackListener::Protocol::Udp,
                                               http ? HandOverHttpPort : HandOverUdpPort, &why)) {
            QLOG_WARN().noquote() << "Hand-over refused:" << why;
            if (latest)
                bubble->updateText(text);
            return;
        }
    }
    if (latest)
        bubble->updateText(QString());
    if (http)
        postVoiceText(text);
    else if (udp)
        sendUdpText(text);
}

void TypeImp::postVoiceText(const QString &text)
{
    QJsonObject object;
    object.insert(QStringLiteral("cmd"), QStringLiteral("voicetext"));
    object.insert(QStringLiteral("data"), text);
    object.insert(QStringLiteral("snr"),
                  context && context->device ? context->device->serialNumber.load() : QString());
    const QByteArray body = QJsonDocument(object).toJson(QJsonDocument::Indented);

    HttpClient client(QStringLiteral("http://127.0.0.1:%1/api").arg(HandOverHttpPort));
    auto *interceptor = new HttpRequest::RawHttpInterceptor(&client, nullptr);
    client.interceptor(interceptor);
    QPointer<TypeImp> self(this);
    interceptor->success([self](const QString &reply) {
        if (self)
            self->replyFinished(0, reply);
    });
    interceptor->fail([self](const QString &reply, int code) {
        if (self)
            self->replyFinished(code ? code : -1, reply);
    });
    client.manager(network)
        .json(QString::fromUtf8(body))
        .contentType(QStringLiteral("application/json"))
        .confidential(true) // the body, and a receiver's echo, carry the dictated text
        .timeout(HandOverTimeoutMs)
        .post();
}

void TypeImp::replyFinished(int code, const QString &body)
{
    if (code != 0) {
        QLOG_DEBUG() << "voice post failed, error" << code;
        return;
    }
    // The receiver may echo the text: its code and size only.
    const QJsonObject answer = QJsonDocument::fromJson(body.toUtf8()).object();
    QLOG_DEBUG() << "voice post result: code" << answer.value(QLatin1String("code")).toVariant().toString()
                 << "," << body.size() << "characters";
}

void TypeImp::sendUdpText(const QString &text)
{
    QString error;
    if (!LocalUdpNotice::send(1, text, udpSocket, &error)) {
        QLOG_DEBUG() << "UDP hand-over failed:" << error;
        return;
    }
    QLOG_DEBUG() << " Data sent to UDP server.";
}

void TypeImp::handleTranslationText(const QString &text, int dialogRun)
{
    if (setting(QStringLiteral("translation_dialogMode")).toBool()) {
        if (dialogRun < 0)
            QMetaObject::invokeMethod(transDialog, "setText", Qt::QueuedConnection, Q_ARG(QString, text));
        else
            QMetaObject::invokeMethod(transDialog, "setRunText", Qt::QueuedConnection, Q_ARG(int, dialogRun),
                                      Q_ARG(QString, text));
        return;
    }
    const QString from = setting(QStringLiteral("translation_fromLanguage")).toString();
    const QString to = setting(QStringLiteral("translation_toLanguage")).toString();
    QPointer<TypeImp> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, text, from, to] {
            if (!self)
                return;
            self->m_translator(text, from, to, [self](const QString &result, int code, QString, QString) {
                if (self)
                    self->typeTranslation(result, code);
            });
        },
        Qt::QueuedConnection);
}

void TypeImp::typeTranslation(const QString &result, int code)
{
    if (code != 0) {
        // The result is an error text then, never something to type into the user's window.
        QLOG_WARN() << "TypeImp: translation failed, code" << code;
        Toast::showTip(
            2, LangHelper::getUIString(QStringLiteral("i18n_translate_failed"), QStringLiteral("翻译失败")),
            2000);
        return;
    }
    emit typingSignal(context, result, QString(), result, -1, m_contextLife);
}

void TypeImp::recordingVolume(int level)
{
    QMetaObject::invokeMethod(bubble, "setVolumeLevel", Qt::QueuedConnection, Q_ARG(int, level / 5));
}

void TypeImp::receiveText(QString text)
{
    if (appStateAtStart == Qt::ApplicationActive) {
        if (IWebPageHost *host = IWebPageHost::installed())
            host->focusCurrentView();
    }
    const Texts now = texts();
    emit typingSignal(context, text, QString(), now.wholeText + now.partialText, -1, m_contextLife);
}
