#include "logic/businessLogic/workflow/typing/PastePipeline.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "device/DeviceContext.h"
#include "device/IDeviceListener.h"
#include "qui/Toast.h"
#include "systems/x11/X11ClipboardFetches.h"
#include "systems/x11/X11SpareKeys.h"

#include <QGuiApplication>
#include <QObject>

#include <utility>

namespace {

constexpr int kVkControl = 0x11;
constexpr int kVkV = 0x56;

} // namespace

PastePipeline *PastePipeline::s_turn = nullptr;
QList<PastePipeline::Queued> PastePipeline::s_queue;
bool PastePipeline::s_fetchAwaited = false;
bool PastePipeline::s_turnAfterFetch = false;
int PastePipeline::s_fetchWaits = 0;
quint32 PastePipeline::s_receiver = 0;

PastePipeline::PastePipeline(Hooks hooks) : m_hooks(std::move(hooks)) {}

PastePipeline::~PastePipeline()
{
    int dropped = 0;
    for (int i = s_queue.size() - 1; i >= 0; --i) {
        if (s_queue.at(i).owner == this) {
            s_queue.removeAt(i);
            ++dropped;
        }
    }
    if (dropped > 0)
        QLOG_WARN() << "the owner of" << dropped << "queued pastes is gone; they are dropped";
    if (s_turn != this)
        return;
    s_turn = nullptr;
    if (!s_turnAfterFetch) {
        passTurn();
        return;
    }
    // The clipboard still waits for its fetch, on the timers of the next text's pipeline.
    if (!s_queue.isEmpty()) {
        s_turn = s_queue.first().owner;
        boundFetchWait(s_turn);
    }
}

QStringList PastePipeline::queued() const
{
    QStringList texts;
    for (const Queued &entry : qAsConst(s_queue)) {
        if (entry.owner == this)
            texts << entry.text;
    }
    return texts;
}

void PastePipeline::paste(DeviceContext *context, const QString &text)
{
    enqueue(
        Queued{this, context, context ? context->aliveToken() : std::weak_ptr<int>(), text, false, nullptr});
}

void PastePipeline::pasteByKeys(const QString &text, std::function<void()> pasted)
{
    enqueue(Queued{this, nullptr, std::weak_ptr<int>(), text, true, std::move(pasted)});
}

void PastePipeline::enqueue(Queued entry)
{
    // While a paste is due, its gap runs or texts wait for their turn, the text joins the queue.
    if (s_turn || s_turnAfterFetch || !s_queue.isEmpty()) {
        QLOG_TRACE() << "a paste is pending; text of length" << entry.text.size()
                     << "joins the clipboard queue";
        s_queue << std::move(entry);
        // The pipeline that waited for the fetch went: this one bounds the wait.
        if (!s_turn) {
            s_turn = this;
            boundFetchWait(this);
        }
        return;
    }
    QLOG_TRACE() << "no paste pending; text of length" << entry.text.size() << "goes to the clipboard";
    s_turn = this;
    copyNow(entry);
}

void PastePipeline::copyNow(const Queued &entry)
{
    m_toPaste << entry.text;
    m_byKeys = entry.byKeys;
    m_pasted = entry.pasted;
    DeviceContext *context = entry.context;
    const std::weak_ptr<int> alive = entry.alive;
    writeSpaced(entry.text, [this, context, alive](bool ok) {
        m_copyFailed = !ok;
        m_hooks.schedule(PasteDelayMs, [this, context, alive]() { pasteNext(context, alive); });
    });
}

void PastePipeline::pasteNext(DeviceContext *context, const std::weak_ptr<int> &alive)
{
    pasteCommand(context, alive);
    if (!m_toPaste.isEmpty()) {
        QLOG_TRACE() << "popup paste queue afte pasteCmd";
        m_toPaste.removeFirst();
    }
    if (s_turn != this)
        return;
    if (!s_fetchAwaited) {
        passTurn();
        return;
    }
    // The clipboard keeps the text until the receiver has fetched it.
    s_turnAfterFetch = true;
    boundFetchWait(this);
}

void PastePipeline::boundFetchWait(PastePipeline *on)
{
    const int wait = ++s_fetchWaits;
    on->m_hooks.schedule(FetchWaitMs, [wait]() {
        if (wait != s_fetchWaits || !s_turnAfterFetch)
            return;
        QLOG_WARN() << "the receiver did not fetch the paste within" << FetchWaitMs << "ms;" << s_queue.size()
                    << "texts wait while its window has the focus";
        Toast::showTip(1,
                       LangHelper::getUIString(QStringLiteral("jsckwdqzt"),
                                               QStringLiteral("目标窗口未响应, 文字等待它读取后再继续输出")),
                       FetchTipDurationMs);
        checkReceiverFocus(wait);
    });
}

void PastePipeline::checkReceiverFocus(int wait)
{
    if (wait != s_fetchWaits || !s_turnAfterFetch)
        return;
    if (s_receiver == 0) {
        QLOG_WARN() << "the window of the unfetched paste is not known; the next paste goes on";
        endFetchWait();
        return;
    }
    if (X11ClipboardFetches::focusedWindow() != s_receiver) {
        QLOG_WARN() << "the window of the unfetched paste lost the focus; the next paste goes on";
        endFetchWait();
        return;
    }
    // The holder of the turn keeps the timers; with no holder the next text's enqueue bounds anew.
    if (s_turn)
        s_turn->m_hooks.schedule(FocusCheckMs, [wait]() { checkReceiverFocus(wait); });
}

void PastePipeline::endFetchWait()
{
    s_turnAfterFetch = false;
    s_fetchAwaited = false;
    passTurn();
}

void PastePipeline::pasteDone()
{
    if (const std::function<void()> pasted = std::exchange(m_pasted, nullptr))
        pasted();
}

void PastePipeline::awaitFetch()
{
    X11SpareKeys::instance().markSent();
    // A window of this process reads the clipboard without a request.
    if (QGuiApplication::focusWindow()) {
        s_fetchAwaited = false;
        return;
    }
    static bool connected = false;
    if (!connected) {
        X11ClipboardFetches *fetches = X11ClipboardFetches::instance();
        if (!fetches)
            return;
        QObject::connect(fetches, &X11ClipboardFetches::fetched, fetches, &PastePipeline::onFetched);
        connected = true;
    }
    s_fetchAwaited = true;
    s_receiver = X11ClipboardFetches::focusedWindow();
}

void PastePipeline::onFetched()
{
    if (!s_fetchAwaited)
        return;
    s_fetchAwaited = false;
    // The receiver has read every key typed before the Ctrl+V.
    X11SpareKeys::instance().markRead();
    if (!s_turnAfterFetch)
        return;
    endFetchWait();
}

void PastePipeline::passTurn()
{
    if (s_queue.isEmpty()) {
        s_turn = nullptr;
        return;
    }
    QLOG_TRACE() << "clipboard queue not empty. do copy & paste";
    // The next text's pipeline holds the turn through the gap, on its own timers.
    PastePipeline *next = s_queue.first().owner;
    s_turn = next;
    next->m_hooks.schedule(NextCopyDelayMs, [next]() { next->takeTurn(); });
}

void PastePipeline::takeTurn()
{
    if (s_turn != this)
        return;
    if (s_queue.isEmpty()) {
        s_turn = nullptr;
        return;
    }
    const Queued entry = s_queue.takeFirst();
    s_turn = entry.owner;
    entry.owner->copyNow(entry);
}

void PastePipeline::pasteCommand(DeviceContext *context, const std::weak_ptr<int> &alive)
{
    if (m_toPaste.isEmpty()) {
        QLOG_INFO() << "m_toPaste is empty. don't paste";
        pasteDone();
        return;
    }
    if (m_copyFailed) {
        QLOG_ERROR() << "the clipboard did not take the text; paste skipped";
        pasteDone();
        return;
    }
    QLOG_INFO() << "to paste: text of length" << m_toPaste.first().size();
    if (m_byKeys) {
        vkPaste(true);
        return;
    }
    if (!DeviceContext::isAlive(alive, "paste") || !m_hooks.isRegistered(context)) {
        QLOG_WARN() << "the device of the paste is gone; pasting with Ctrl+V";
        vkPaste();
        return;
    }
    if (context->listener && m_hooks.pastesByDevice(context))
        context->listener->paste();
    else
        vkPaste();
}

void PastePipeline::vkPaste()
{
    vkPaste(false);
}

void PastePipeline::vkPaste(bool typed)
{
    if (m_pendingWrites > 0) {
        m_pastesAfterWrite << typed;
        return;
    }
    vkPasteAttempt(0, typed);
}

void PastePipeline::vkPasteAttempt(int failures, bool typed)
{
    if (failures >= PasteAttempts) {
        QLOG_ERROR() << "Failed to simulate Ctrl+V after" << PasteAttempts << "attempts";
        if (m_hooks.pasteFailed)
            m_hooks.pasteFailed();
        if (typed)
            pasteDone();
        return;
    }
    const QVector<X11KeyInjector::KeyEvent> release = {{kVkV, false}, {kVkControl, false}};
    const int pressed = m_hooks.sendKeys({{kVkControl, true}, {kVkV, true}});
    if (pressed < 2) {
        QLOG_ERROR() << "SendInput failed (press):" << pressed << "of 2 events sent";
        m_hooks.sendKeys(release);
        m_hooks.schedule(KeyPauseMs, [this, failures, typed]() { vkPasteAttempt(failures + 1, typed); });
        return;
    }
    m_keysDown = true;
    awaitFetch();
    m_hooks.schedule(KeyPauseMs, [this, failures, typed, release]() {
        const int released = m_hooks.sendKeys(release);
        m_keysDown = false;
        if (released < 2) {
            QLOG_ERROR() << "SendInput failed (release):" << released << "of 2 events sent";
            m_hooks.schedule(KeyPauseMs, [this, failures, typed]() { vkPasteAttempt(failures + 1, typed); });
            return;
        }
        QLOG_DEBUG() << "SendInput: Ctrl + V";
        if (typed)
            pasteDone();
    });
}

void PastePipeline::releaseHeldKeys()
{
    if (!m_keysDown)
        return;
    m_keysDown = false;
    m_hooks.sendKeys({{kVkV, false}, {kVkControl, false}});
}

void PastePipeline::setClipboard(const QString &text)
{
    QLOG_INFO() << "setClipboard: text of length" << text.size();
    writeSpaced(text, nullptr);
}

void PastePipeline::writeSpaced(const QString &text, std::function<void(bool)> done)
{
    const qint64 now = m_hooks.clock();
    const qint64 at = m_nextWrite < 0 ? now : qMax(now, m_nextWrite);
    m_nextWrite = at + ClipboardSpacingMs;
    ++m_pendingWrites;
    auto write = [this, text, done]() {
        const bool ok = m_hooks.writeClipboard(text);
        if (!ok)
            QLOG_ERROR() << "SetClipboardData failed! text of length" << text.size();
        m_lastWriteFailed = !ok;
        --m_pendingWrites;
        if (done)
            done(ok);
        // A Ctrl+V asked for while the write was due pastes what it wrote.
        while (m_pendingWrites == 0 && !m_pastesAfterWrite.isEmpty()) {
            const bool typed = m_pastesAfterWrite.takeFirst();
            if (m_lastWriteFailed) {
                QLOG_ERROR() << "the clipboard did not take the text; paste skipped";
                if (typed)
                    pasteDone();
            } else {
                vkPasteAttempt(0, typed);
            }
        }
    };
    if (at > now)
        m_hooks.schedule(int(at - now), write);
    else
        write();
}
