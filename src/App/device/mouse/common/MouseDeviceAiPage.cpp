#include "QsLog.h"
#include "RunEnv.h"
#include "config/PartnerPages.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/ProductInfo.h"
#include "device/mouse/common/MouseDevice.h"
#include "device/mouse/common/PartnerLinks.h"
#include "form/WebWindowMaker.h"
#include "qui/Toast.h"
#include "systems/x11/X11KeyInjector.h"
#include "util/AppHelper.h"
#include "util/LocalUdpNotice.h"
#include "util/UpgradeHelper.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QMutexLocker>
#include <QScreen>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>
#include <QWidget>

#include <atomic>

namespace MouseDeviceAiPage {

const QString kSearchClick = QStringLiteral("searchClick");
const QString kTranslateClick = QStringLiteral("translateClick");
// What preloadPage appends for models 43, 50 and 57, before the version.
const QString kVersionQuery = QStringLiteral("?type=mouse&v=");

QMutex senderMutex;
MouseDevice::KeyEventSender keyEventSender;
// The chord's failure tip is shown once per process.
std::atomic_bool chordTipShown{false};

int sendWithXTest(const QVector<MouseDevice::KeyStroke> &strokes)
{
    X11KeyInjector injector;
    if (!injector.isAvailable())
        return 0;
    QVector<X11KeyInjector::KeyEvent> events;
    for (const MouseDevice::KeyStroke &stroke : strokes)
        events.append({stroke.virtualKey, stroke.press});
    return injector.sendVirtualKeys(events);
}

bool opensWithChord(int model)
{
    return model == 22 || model == 1058 || model == 2147;
}

// Models whose selected key action's address gets the signed identity query.
bool signsSelectedAction(int model)
{
    switch (model) {
    case 43:
    case 49:
    case 50:
    case 52:
    case 55:
    case 56:
    case 57:
        return true;
    default:
        return false;
    }
}

bool preloadsWithVersion(int model)
{
    return model == 43 || model == 50 || model == 57;
}

QString encoded(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace MouseDeviceAiPage

void MouseDevice::setKeyEventSender(KeyEventSender sender)
{
    QMutexLocker lock(&MouseDeviceAiPage::senderMutex);
    MouseDeviceAiPage::keyEventSender = std::move(sender);
}

void MouseDevice::openAiPage()
{
    try {
        KeyAction *action = searchAction();
        const int deviceModel = model();
        if (deviceModel == 2287) {
            const QString client = PartnerPages().cloudDesktopUrl();
            if (client.isEmpty()) {
                QLOG_WARN() << "No cloud-desktop client is configured; its AI page is not opened";
                return;
            }
            AppHelper::openScheme(QStringLiteral("start ") + client);
            return;
        }
        if (action)
            selectAction(action, false);
        if (MouseDeviceAiPage::opensWithChord(deviceModel))
            sendAiPageHotkey();
        if (deviceModel == 40)
            sendLocalNotice(2);
        if (!hasKeyActions() && RunEnv::webTabCount.load() > 0)
            AppHelper::invokeMainWindow("changeToAiView");
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
    }
}

void MouseDevice::selectAction(KeyAction *action, bool fromKey)
{
    try {
        if (!action || !m_context)
            return;
        QString url = actionUrl(action);
        const QString kind = action->action;
        const QString extra = action->extra;
        const ProductInfoPtr product = m_context->productInfo();
        const bool longPressToAiPage = product && product->longPressAiToAiPage;

        m_context->selectedAction = std::make_shared<const KeyAction>(*action);
        if (RunEnv::webTabCount.load() > 0 &&
            (!fromKey || extra.contains(QLatin1String("winPop"), Qt::CaseInsensitive) || longPressToAiPage))
            AppHelper::invokeMainWindow("changeToAiView");

        if (MouseDeviceAiPage::signsSelectedAction(model()))
            url = partnerKeyUrl(url, fromKey);

        if (kind == QLatin1String("1")) {
            // Only web addresses go to the system's handler; a catalogue entry names no programs.
            const QUrl address(url, QUrl::StrictMode);
            const QString scheme = address.scheme().toLower();
            if (!address.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
                QLOG_WARN() << "Key action address is not an http or https address; not opened:" << url;
                return;
            }
            const bool ok = QDesktopServices::openUrl(address);
            QLOG_DEBUG() << url + QStringLiteral(" isOk: ") << ok;
        }
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
    }
}

void MouseDevice::sendAiPageHotkey()
{
    using Key = KeyStroke;
    // Alt, Shift, Z, X pressed, then released in reverse order.
    static const QVector<Key> chord = {{0x12, true},  {0x10, true},  {0x5A, true},  {0x58, true},
                                       {0x58, false}, {0x5A, false}, {0x10, false}, {0x12, false}};
    KeyEventSender sender;
    {
        QMutexLocker lock(&MouseDeviceAiPage::senderMutex);
        sender = MouseDeviceAiPage::keyEventSender;
    }
    const int sent = sender ? sender(chord) : MouseDeviceAiPage::sendWithXTest(chord);
    if (sent >= chord.size())
        return;
    QLOG_DEBUG() << "SendInput failed: " << sent << " of " << chord.size() << " key events sent";
    if (!MouseDeviceAiPage::chordTipShown.exchange(true))
        Toast::showTip(
            1,
            QCoreApplication::translate("TUI", "文字粘贴失败, 请关闭系统安全软件, 或者把应用加入信任清单!"),
            5000);
}

void MouseDevice::sendLocalNotice(int type)
{
    const QString text;
    LocalUdpNotice::send(type, text);
    QLOG_DEBUG() << QString::fromUtf8(LocalUdpNotice::json(type, text)) +
                        QStringLiteral(" Data sent to UDP server.");
}

void MouseDevice::openImageSearch(int mode, const QString &pictureAddress)
{
    try {
        const KeyAction *action = searchAction();
        if (!action)
            return;
        // The picture's address is one query value: its own "&", "#" and "?" stay inside it.
        const QString picture = MouseDeviceAiPage::encoded(pictureAddress);
        QString address;
        switch (mode) {
        case 0:
            address = actionUrl(action) + QStringLiteral("/picture?image=") + picture;
            break;
        case 1:
            address = actionUrl(action) + QStringLiteral("?image=") + picture;
            break;
        case 2:
            address = actionUrl(action) + QStringLiteral("?image_4o=") + picture;
            break;
        case 3:
            address = actionUrl(action) + QStringLiteral("/video?image_url=") + picture;
            break;
        default:
            break;
        }
        QLOG_DEBUG() << address;
        AppHelper::invokeMainWindow("changeToAiView", address);
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
    }
}

void MouseDevice::preloadPage()
{
    try {
        const ProductInfoPtr product = m_context ? m_context->productInfo() : nullptr;
        if (!product)
            return;
        KeyAction *search = product->findKeyAction(MouseDeviceAiPage::kSearchClick);
        KeyAction *translate = product->findKeyAction(MouseDeviceAiPage::kTranslateClick);
        if (!search && !translate)
            return;

        QScreen *screen = AppHelper::getCurrentScreen();
        const QRect rect = screen ? screen->availableGeometry() : QRect();
        if (!screen || !rect.isValid()) {
            QLOG_ERROR() << "创建Preview Dialog的时候获取Rect失败";
            return;
        }
        const QSize size(int(rect.width() * 0.8), int(rect.height() * 0.8));

        if (search && search->action == QLatin1String("2")) {
            QString url = search->url;
            QLOG_DEBUG() << "mark:" << search->mark;
            const int deviceModel = model();
            // The device's address is extended once; later page openings of this device use it as
            // it stands. The catalogue record is shared by the devices of the product: it is only read.
            QString extended = search->url;
            if (MouseDeviceAiPage::preloadsWithVersion(deviceModel)) {
                if (!extended.contains(MouseDeviceAiPage::kVersionQuery))
                    extended += MouseDeviceAiPage::kVersionQuery + UpgradeHelper::getCurrentVersion();
                url = partnerKeyUrl(extended, false);
            } else if (deviceModel == 15) {
                if (!QUrlQuery(QUrl(extended)).hasQueryItem(QStringLiteral("serialstring"))) {
                    const PartnerPages partners;
                    const QString serial =
                        m_context->device ? m_context->device->serialNumber.load() : QString();
                    extended += QStringLiteral("?serialstring=") + MouseDeviceAiPage::encoded(serial) +
                                QStringLiteral("&customer=") +
                                MouseDeviceAiPage::encoded(partners.serialQueryCustomer()) +
                                QStringLiteral("&product=") +
                                MouseDeviceAiPage::encoded(partners.serialQueryProduct());
                }
                url = extended;
            }
            if (extended != search->url) {
                QMutexLocker lock(&m_actionUrlMutex);
                if (!m_actionUrls.contains(search->key))
                    m_actionUrls.insert(search->key, extended);
            }
            preloadAction(search, url, size);
        }
        if (translate && translate->action == QLatin1String("2")) {
            preloadAction(translate, translate->url, size);
            QLOG_INFO() << "预装载页面 - " << translate->url;
        }
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
    }
}

void MouseDevice::preloadAction(KeyAction *action, const QString &address, const QSize &size)
{
    QPointer<QWidget> &window = m_preloaded[action->key];
    if (!window) {
        if (!WebWindowMaker::isInstalled()) {
            QLOG_DEBUG() << "No web window maker; the page of" << action->key << "is not preloaded";
            return;
        }
        window = WebWindowMaker::make(address, action->mark, m_context);
        if (!window)
            return;
    }
    window->resize(size);
}

QString MouseDevice::actionUrl(const KeyAction *action) const
{
    if (!action)
        return QString();
    QMutexLocker lock(&m_actionUrlMutex);
    return m_actionUrls.value(action->key, action->url);
}

QWidget *MouseDevice::preloadedWindow(const QString &actionKey) const
{
    return m_preloaded.value(actionKey).data();
}

void MouseDevice::deletePreloadedWindows()
{
    for (const QPointer<QWidget> &window : qAsConst(m_preloaded)) {
        if (!window)
            continue;
        if (window->thread() == QThread::currentThread())
            delete window.data();
        else
            window->deleteLater();
    }
    m_preloaded.clear();
}

QString MouseDevice::partnerPageUrl(const QString &address, const QString &partnerCode) const
{
    const PartnerPages partners;
    const int row = partners.findPartner(partnerCode);
    if (row == 0)
        return address;
    PartnerLinks::Identity identity;
    identity.deviceId = m_context && m_context->device ? m_context->device->serialNumber.load() : QString();
    identity.model = model();
    identity.pcId = AppHelper::getMacAddress();
    identity.timestamp = QDateTime::currentMSecsSinceEpoch();
    identity.version = UpgradeHelper::getCurrentVersion();
    return PartnerLinks::pageUrl(address, row, partners.partner(row), identity);
}

QString MouseDevice::partnerKeyUrl(const QString &address, bool longPress) const
{
    PartnerLinks::Identity identity;
    identity.deviceId = m_context && m_context->device ? m_context->device->serialNumber.load() : QString();
    identity.model = model();
    identity.pcId = AppHelper::getMacAddress();
    identity.timestamp = QDateTime::currentMSecsSinceEpoch();
    return PartnerLinks::keyUrl(address, longPress, PartnerPages().modelKey(identity.model), identity);
}
