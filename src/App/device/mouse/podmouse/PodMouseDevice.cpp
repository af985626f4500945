#include "device/mouse/podmouse/PodMouseDevice.h"

#include "QsLog.h"
#include "RunEnv.h"
#include "config/PodMouseSetting.h"
#include "device/DeviceContext.h"
#include "device/IDeviceListener.h"
#include "device/mouse/common/MouseCommands.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "orm/data/AudioRecordVO.h"
#include "util/AppHelper.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaObject>
#include <QMutexLocker>
#include <QPointer>
#include <QStringList>
#include <QWidget>

const PodMouseDpiRow podMouseDpiTable[5] = {{27, 800}, {40, 1200}, {53, 1600}, {67, 2000}, {80, 2400}};

namespace PodMouseDeviceImpl {

// Invokes a method of the main window queued; false (logged) when there is no main window or
// it has no such method.
template <typename... Args>
bool invokeMainWindow(const char *signature, const char *method, Args... arguments)
{
    QObject *window = AppHelper::getInstance()->mainWindowObject();
    if (!window || window->metaObject()->indexOfMethod(signature) < 0) {
        QLOG_DEBUG() << "No main window takes" << signature;
        return false;
    }
    return QMetaObject::invokeMethod(window, method, Qt::QueuedConnection, arguments...);
}

} // namespace PodMouseDeviceImpl

PodMouseDevice::PodMouseDevice(DeviceContext *context) : MouseDevice(context)
{
    QMutexLocker lock(&m_dpiMutex);
    for (const PodMouseDpiRow &row : podMouseDpiTable)
        m_dpiList << QString::number(row.dpi);
}

PodMouseDevice::~PodMouseDevice()
{
    m_pages.clear();
}

bool PodMouseDevice::fillRecordProduct(int kind, AudioRecordVO *record)
{
    if (!record)
        return false;
    if (kind == 0)
        record->productname = QStringLiteral("翻页笔");
    return true;
}

void PodMouseDevice::preloadPage()
{
    m_pages.preloadSearchPage(m_context, DeviceLogicSupport::preloadSize());
}

QWidget *PodMouseDevice::preloadedWindow(const QString &actionKey) const
{
    return m_pages.window(actionKey);
}

BaseSetting *PodMouseDevice::createSetting()
{
    auto *setting = new PodMouseSetting();
    QLOG_DEBUG() << "createSeting";
    setting->asr_typingOutputMode = 4;
    return setting;
}

PodMouseSetting *PodMouseDevice::podSetting()
{
    return DeviceLogicSupport::settingOf<PodMouseSetting>(m_context, m_defaults, "PodMouseSetting", [this] {
        return static_cast<PodMouseSetting *>(PodMouseDevice::createSetting());
    });
}

void PodMouseDevice::releaseDevice()
{
    releaseDispatcher();
}

bool PodMouseDevice::releaseDispatcher()
{
    // The dispatcher clears its entry in the context when it goes.
    FunctionImpl *dispatcher = m_context ? m_context->functionImpl : nullptr;
    if (!dispatcher)
        return false;
    return disconnect(this, &IDeviceLogic::invokeFunction, dispatcher, &FunctionImpl::invokeFunction);
}

void PodMouseDevice::request(int type, int flags, const QString &message)
{
    emitInvokeFunction(static_cast<KelvarinActionType>(type), KelvarinFunctionFlags(QFlag(flags)), message);
}

bool PodMouseDevice::recordingRuns() const
{
    return m_context && m_context->currentAction == KA_Record &&
           m_context->currentFlags.load().testFlag(KF_Start);
}

bool PodMouseDevice::resolveKey(const DeviceKeyEvent &event)
{
    QLOG_DEBUG() << "resolveKey value = " << keyEventText(event);
    if (event.clickCount < 1)
        return false;
    const ProductInfoPtr product = m_context ? m_context->productInfo() : nullptr;
    const auto searchAction = [&product]() -> KeyAction * {
        return product ? product->findKeyAction(QStringLiteral("searchClick")) : nullptr;
    };
    PodMouseSetting *setting = podSetting();
    int category = 5;
    bool gptMode = false;
    {
        QMutexLocker lock(&setting->lock());
        category = setting->m_category;
        gptMode = setting->m_gptMode;
    }
    const int key = event.key;
    if (category == 1 && key != 0x51)
        return false;
    if (category == 2 && key != 0x51 && key != 0x41 && key != 0x42)
        return false;

    if (event.clickCount == 1) {
        if (key == 0x21) {
            if (gptMode) {
                KeyAction *action = searchAction();
                if (m_context)
                    m_context->selectedAction = action ? std::make_shared<const KeyAction>(*action) : nullptr;
                if (action)
                    openGptDialog(action);
            }
            request(KA_Typing, KF_Start, QStringLiteral("Start Typing"));
            return false;
        }
        if (key == 0x22) {
            request(KA_Typing, KF_Stop, QStringLiteral("Stop  Typing"));
            return false;
        }
    }

    switch (key) {
    case 0x41:
        if (recordingRuns()) {
            request(KA_Record, KF_Stop, QStringLiteral("Stop Recording"));
        } else if (category != 2) {
            if (KeyAction *action = searchAction()) {
                QLOG_DEBUG() << "showgpt Dialog!";
                openGptDialog(action);
            }
        }
        break;
    case 0x42:
        if (!recordingRuns())
            request(KA_Record, KF_Start, QStringLiteral("Start Recording"));
        break;
    case 0x51:
        if (RunEnv::bleKeyPressed)
            cycleFunction();
        break;
    default:
        break;
    }
    return false;
}

void PodMouseDevice::openGptDialog(KeyAction *action)
{
    if (!action)
        return;
    qRegisterMetaType<QPointer<QWidget>>("QPointer<QWidget>");
    const QPointer<QWidget> window = m_pages.window(action->key);
    PodMouseDeviceImpl::invokeMainWindow("showGptDialog(QPointer<QWidget>,QString)", "showGptDialog",
                                         Q_ARG(QPointer<QWidget>, window), Q_ARG(QString, action->url));
}

void PodMouseDevice::cycleFunction()
{
    QString list;
    {
        PodMouseSetting *setting = podSetting();
        QMutexLocker lock(&setting->lock());
        list = setting->mKey_functions;
    }
    const QStringList parts = list.split(QLatin1Char(','));
    const int count = parts.size();
    int position = 0;
    for (int i = 0; i < count; ++i) {
        if (parts.at(i).toInt() == m_currentFunction) {
            position = i;
            break;
        }
    }
    const int next = parts.at((position + 1) % count).toInt();
    const int old = m_currentFunction;
    m_currentFunction = next;
    QLOG_DEBUG() << "funcIx " << old << "nextIx " << next;
    request(old, KF_Stop, QStringLiteral("M Start"));
    request(next, KF_Start, QStringLiteral("M Start"));
}

void PodMouseDevice::onStatusData(const unsigned char *data, int size)
{
    if (!data || size <= 4) {
        QLOG_WARN() << "pod mouse status payload too short:" << size << "bytes";
        return;
    }
    const int code = data[4];
    QLOG_DEBUG() << "handstatus dpi: " << QStringLiteral("0x%1").arg(code, 2, 16, QLatin1Char('0'));
    bool changed = false;
    int step = 0;
    int dpi = 0;
    {
        QMutexLocker lock(&m_dpiMutex);
        m_dpiKnown = true;
        const int rows = qMin(m_dpiList.size(), 5);
        for (int i = 0; i < rows; ++i) {
            if (code <= m_dpiTable[i].code) {
                step = i;
                break;
            }
        }
        dpi = m_dpiTable[step].dpi;
        changed = step != m_currentDpiIndex && m_currentDpiCode != 0;
        m_currentDpiIndex = step;
        m_currentDpiCode = static_cast<unsigned char>(code);
        m_currentDpi = dpi;
    }
    if (changed) {
        emit currentDpiChanged(step, dpi);
        PodMouseDeviceImpl::invokeMainWindow("setCurrentDpi(int,int)", "setCurrentDpi", Q_ARG(int, step),
                                             Q_ARG(int, dpi));
    }

    if (!m_statusPending)
        return;
    if (size <= 7) {
        QLOG_WARN() << "pod mouse status payload without the category:" << size << "bytes";
        return;
    }
    m_statusPending = false;
    const int category = data[7];
    QLOG_DEBUG() << "podmouse category : " << category;
    QString menu;
    if (category == 1)
        menu = QString::fromUtf8(
            QJsonDocument(QJsonArray{QStringLiteral("语音设置"), QStringLiteral("录音记录")})
                .toJson(QJsonDocument::Compact));
    else if (category == 2)
        menu = QString::fromUtf8(
            QJsonDocument(QJsonArray{QStringLiteral("语音设置")}).toJson(QJsonDocument::Compact));
    PodMouseSetting *setting = podSetting();
    setting->setText(QStringLiteral("m_hiddenMenu"), menu);
    setting->setValue(QStringLiteral("m_category"), category);
}

MouseDevice::DpiChangePtr PodMouseDevice::changeDpi(int dpi)
{
    auto change = std::make_shared<DpiChange>(dpi, 0);
    const PodMouseDpiRow *found = nullptr;
    {
        QMutexLocker lock(&m_dpiMutex);
        for (int i = 0; i < qMin(m_dpiList.size(), 5); ++i) {
            if (m_dpiTable[i].dpi == dpi) {
                found = &m_dpiTable[i];
                break;
            }
        }
    }
    if (!found) {
        change->settle(DpiChange::Dropped);
        return change;
    }
    const QByteArray command = MouseCommands::dpi(found->code);
    QLOG_DEBUG() << "DPI buff data = 0x" + QString::fromLatin1(command.toHex());
    if (m_context && m_context->listener)
        m_context->listener->write(command);
    change->settle(DpiChange::Sent);
    return change;
}
