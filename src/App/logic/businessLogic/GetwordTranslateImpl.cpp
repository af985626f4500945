#include "logic/businessLogic/GetwordTranslateImpl.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "RunEnv.h"
#include "form/floating/TranslationDialog.h"
#include "logic/businessLogic/GetWordLib.h"
#include "logic/businessLogic/GetWordThread.h"
#include "logic/businessLogic/TranslationDialogEffect.h"
#include "qui/Toast.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <exception>

namespace GetwordLayout {
// The popup's room beside the pointer: its size plus a 10-pixel gap.
constexpr int PopupWidth = 600;
constexpr int PopupHeight = 300;
constexpr int Gap = 10;
// How long the end of a running read is awaited at program end.
constexpr int ReadEndWaitMs = 3000;

QString lengthText(const QString &text)
{
    return QStringLiteral("<%1 chars>").arg(text.size());
}
} // namespace GetwordLayout

GetwordTranslateImpl *GetwordTranslateImpl::getInstance()
{
    static GetwordTranslateImpl *const instance = [] {
        auto *made = new GetwordTranslateImpl();
        if (QCoreApplication *app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, made, &GetwordTranslateImpl::shutdown);
        return made;
    }();
    return instance;
}

GetwordTranslateImpl::GetwordTranslateImpl()
    : m_pTranslationDialogEffect(new TranslationDialogEffect(this)), m_pWordThread(new GetWordThread(this))
{
    // Connected once: every fade that ends by itself hides the popup.
    connect(m_pTranslationDialogEffect, &TranslationDialogEffect::stopSignal, this,
            &GetwordTranslateImpl::stopSlot);
}

GetwordTranslateImpl::~GetwordTranslateImpl()
{
    shutdown();
    delete m_pWordThread;
}

void GetwordTranslateImpl::start(DeviceContext *newContext)
{
    if (!LoadGetWordLib()) {
        QLOG_ERROR() << "Failed to load GetWord dll";
        Toast::showTip(
            1, LangHelper::getUIString(QStringLiteral("qdhcfysb"), QStringLiteral("启动划词翻译失败")), 2000);
        return;
    }
    GetWordLib &lib = GetWordLib::instance();
    lib.SetDelay(100);
    if (lib.SetHighlightReadyCallback && lib.SetHighlightReadyCallback(&GetwordTranslateImpl::highlightReady))
        QLOG_DEBUG() << "SetHighlightReadyCallback success";
    else
        QLOG_DEBUG() << "SetHighlightReadyCallback fail";
    if (lib.EnableHighlightCapture && lib.EnableHighlightCapture(1))
        QLOG_DEBUG() << "EnableHighlightCapture success";
    else
        QLOG_DEBUG() << "EnableHighlightCapture fail";
    setContext(newContext);
}

void GetwordTranslateImpl::setContext(DeviceContext *context)
{
    m_contextAlive = context ? context->aliveToken() : std::weak_ptr<int>();
    ContextContainer::setContext(context);
}

void GetwordTranslateImpl::stop()
{
    if (!context())
        return;
    QLOG_DEBUG() << "RemoveHighlightReadyCallback";
    GetWordLib &lib = GetWordLib::instance();
    if (lib.EnableHighlightCapture)
        lib.EnableHighlightCapture(0);
    if (lib.RemoveHighlightReadyCallback)
        lib.RemoveHighlightReadyCallback(&GetwordTranslateImpl::highlightReady);
    setContext(nullptr);
}

void GetwordTranslateImpl::shutdown()
{
    stop();
    if (m_pWordThread->isRunning() && !m_pWordThread->wait(GetwordLayout::ReadEndWaitMs))
        QLOG_WARN() << "GetWordThread still reading at exit";
    if (GetWordLib::instance().library && !m_pWordThread->isRunning()) {
        const bool freed = FreeGetWordLib();
        QLOG_DEBUG() << "FreeGetWordLib:" << freed;
        QLOG_DEBUG() << "GetwordTranslate::stop()";
    }
}

int GetwordTranslateImpl::highlightReady(quint32 point, quint32)
{
    getInstance()->onHighlight(int(point & 0xFFFF), int((point >> 16) & 0xFFFF));
    return 0;
}

void GetwordTranslateImpl::onHighlight(int x, int y)
{
    m_pWordThread->x.store(x);
    m_pWordThread->y.store(y);
    // A read under way takes the new point; no second read starts.
    if (m_reading.exchange(true))
        return;
    QMetaObject::invokeMethod(
        this, [this]() { beginRead(); }, Qt::QueuedConnection);
}

void GetwordTranslateImpl::beginRead()
{
    // The previous read has handed over its result and is at its very end.
    if (m_pWordThread->isRunning())
        m_pWordThread->wait(GetwordLayout::ReadEndWaitMs);
    if (m_pWordThread->isRunning()) {
        m_reading.store(false);
        return;
    }
    // Only a layer that may overwrite the clipboard needs its bytes, and needs them now: once
    // overwritten they are gone. A layer that never writes it costs no fetch.
    const std::shared_ptr<IWordCapture> layer = GetWordLib::instance().library;
    m_pWordThread->setBackup(layer && layer->writesClipboard()
                                 ? ClipboardMonitor::backupClipboard(QGuiApplication::clipboard())
                                 : ClipboardBackupData());
    m_pWordThread->start();
}

void GetwordTranslateImpl::readFinished(const ClipboardBackupData &backup, int x, int y, const QString &text)
{
    m_reading.store(false);
    // A change is seen by the clipboard's change notice, without fetching its bytes again.
    if (ClipboardMonitor::changedSince(backup)) {
        QLOG_WARN() << "GetHighlightText2修改了剪贴板! 将通知主线程恢复";
        // Restored on a later turn of the event loop, only while the clipboard gave no further
        // change notice: a copy the user makes in between is kept.
        ClipboardMonitor::restoreClipboardLater(
            backup, ClipboardMonitor::changeMark(),
            [](const ClipboardBackupData &data) { getInstance()->restoreClipboardFromBackup(data); });
    }
    if (!text.isEmpty())
        onResult(x, y, text, QString());
}

void GetwordTranslateImpl::restoreClipboardFromBackup(ClipboardBackupData backupData)
{
    ClipboardMonitor::restoreClipboard(QGuiApplication::clipboard(), backupData);
}

void GetwordTranslateImpl::onResult(int x, int y, QString text, QString translatedText)
{
    try {
        showResult(x, y, text, translatedText);
    } catch (const std::exception &e) {
        QLOG_FATAL() << "Exception Happen - "
                     << "GetwordTranslate Fatal Error" << e.what();
    } catch (...) {
        QLOG_FATAL() << "Exception Happen - "
                     << "GetwordTranslate Fatal Error";
    }
}

GetwordTranslateImpl::Placement GetwordTranslateImpl::placement(const QPoint &p, const QRect &screen)
{
    const int right = screen.x() + screen.width();
    const int bottom = screen.y() + screen.height();
    const bool moveLeft = p.x() > right - GetwordLayout::PopupWidth - GetwordLayout::Gap;
    const bool moveUp = p.y() > bottom - GetwordLayout::PopupHeight - GetwordLayout::Gap;
    int x = moveLeft ? p.x() - GetwordLayout::PopupWidth - GetwordLayout::Gap : p.x() + GetwordLayout::Gap;
    int y = moveUp ? p.y() - GetwordLayout::PopupHeight - GetwordLayout::Gap : p.y() + GetwordLayout::Gap;
    // Kept on the pointer's screen.
    x = qBound(screen.x(), x, qMax(screen.x(), right - GetwordLayout::PopupWidth));
    y = qBound(screen.y(), y, qMax(screen.y(), bottom - GetwordLayout::PopupHeight));
    const QString where = moveLeft && moveUp ? QStringLiteral("右下角")
                          : moveLeft         ? QStringLiteral("右边")
                          : moveUp           ? QStringLiteral("底边")
                                             : QStringLiteral("正常");
    return {QPoint(x, y), where};
}

void GetwordTranslateImpl::showResult(int x, int y, const QString &text, const QString &translatedText)
{
    QPoint p = QCursor::pos();
    if (p == QPoint(0, 0))
        p = QPoint(x, y);
    if (!RunEnv::currentDevice)
        return;
    // The device it was started for went without stopping it: nothing of it is used any more.
    if (context() && m_contextAlive.expired()) {
        QLOG_INFO() << "Select-to-translate: its device is gone; stopped";
        stop();
        return;
    }
    if (!m_pTranslationDialog) {
        QLOG_DEBUG() << "GetwordTranslateImpl::onResult - 创建TranslationDialog";
        m_pTranslationDialog = new TranslationDialog(0, context(), QStringLiteral("getword_tranFromLanguage"),
                                                     QStringLiteral("getword_tranToLanguage"));
        m_pTranslationDialog->hide();
        m_pTranslationDialogEffect->setDialog(m_pTranslationDialog);
    }
    TranslationDialog *dialog = m_pTranslationDialog;
    if (!dialog) {
        QLOG_ERROR() << "GetwordTranslateImpl::onResult - dialog指针为空";
        return;
    }
    // The dialog works for the device select-to-translate runs for now; an earlier one may be gone.
    dialog->setContext(context());
    QLOG_DEBUG() << "GetwordTranslateImpl::onResult - 设置dialog属性";
    dialog->setIconHidden(false);
    dialog->setDialogHidden(true);
    if (dialog->isHidden()) {
        QLOG_DEBUG() << "GetwordTranslateImpl::onResult - 显示dialog";
        dialog->show();
    }
    if (!m_pTranslationDialogEffect) {
        QLOG_ERROR() << "GetwordTranslateImpl::onResult - m_pTranslationDialogEffect指针为空";
        return;
    }
    if (!m_pTranslationDialogEffect->isRunning()) {
        QLOG_DEBUG() << "GetwordTranslateImpl::onResult - 启动翻译效果";
    } else {
        m_pTranslationDialogEffect->requestStop();
        QLOG_DEBUG() << "GetwordTranslateImpl::onResult - 重新启动翻译效果";
    }
    m_pTranslationDialogEffect->start();

    QLOG_DEBUG() << "GetwordTranslateImpl::onResult - 刷新国际化";
    dialog->refreshI18nUi();
    QLOG_DEBUG() << "GetwordTranslateImpl::onResult - Finish Refresh";

    const QList<QScreen *> screens = QGuiApplication::screens();
    if (screens.isEmpty()) {
        QLOG_ERROR() << "GetwordTranslateImpl::onResult - 无法获取屏幕信息，screens为空";
        return;
    }
    QScreen *screen = QGuiApplication::screenAt(p);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen) {
        QLOG_WARN() << "GetwordTranslateImpl::onResult - 发现空的屏幕对象";
        screen = screens.first();
    }
    const Placement place = placement(p, screen->geometry());
    QLOG_DEBUG().noquote() << QStringLiteral("GetwordTranslateImpl::onResult - 位置：%1").arg(place.where);
    dialog->move(place.topLeft);

    dialog->setSourceText(text);
    dialog->setTranslatedText(translatedText);
    QLOG_DEBUG().noquote() << "GetwordTranslateImpl::onResult - 处理完成，text = "
                           << GetwordLayout::lengthText(text)
                           << " , result = " << GetwordLayout::lengthText(translatedText);
}

TranslationDialog *GetwordTranslateImpl::dialog() const
{
    return m_pTranslationDialog;
}

void GetwordTranslateImpl::stopSlot()
{
    if (m_pTranslationDialog)
        m_pTranslationDialog->hide();
}

void GetwordTranslateImpl::stopDialogEffect()
{
    m_pTranslationDialogEffect->stopFade();
}
