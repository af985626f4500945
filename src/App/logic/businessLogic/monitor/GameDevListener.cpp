#include "logic/businessLogic/monitor/GameDevListener.h"

#include "QsLog.h"
#include "RunEnv.h"
#include "device/DeviceHardwareInfo.h"
#include "device/IDeviceFactory.h"
#include "logic/common/DpiTables.h"
#include "logic/common/HidHelper.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QMutexLocker>

#include <cstring>
#include <iterator>
#include <vector>

namespace GameDevListenerImpl {

constexpr int GameModel = 100;
constexpr int Sensor802 = 802;
const int reportRates[4] = {1000, 500, 250, 125};

QMutex pageMutex;
QPointer<QObject> page;

QString hexOf(const unsigned char *bytes, int count)
{
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(bytes), count).toHex());
}

QByteArray request(unsigned char command)
{
    const char frame[4] = {0x00, 0x55, static_cast<char>(0xAA), static_cast<char>(command)};
    return QByteArray(frame, 4);
}

bool isStateReport(const unsigned char *report)
{
    return report[2] == 0x01 && report[3] != 0x01;
}

void setBit(unsigned char &byte, int bit, bool on)
{
    byte = static_cast<unsigned char>(on ? byte | (1u << bit) : byte & ~(1u << bit));
}

} // namespace GameDevListenerImpl

namespace Gdl = GameDevListenerImpl;

GameDevListener::GameDevListener(DeviceContext *context) : IDeviceListener(context) {}

GameDevListener::~GameDevListener() = default;

void GameDevListener::setGamePage(QObject *target)
{
    QMutexLocker lock(&Gdl::pageMutex);
    Gdl::page = target;
}

QObject *GameDevListener::gamePage()
{
    QMutexLocker lock(&Gdl::pageMutex);
    return Gdl::page.data();
}

void GameDevListener::callPage(const char *slot, std::initializer_list<int> arguments)
{
    QObject *target = gamePage();
    if (!target)
        return;
    const std::vector<int> a(arguments);
    bool invoked = false;
    switch (a.size()) {
    case 0:
        invoked = QMetaObject::invokeMethod(target, slot, Qt::QueuedConnection);
        break;
    case 1:
        invoked = QMetaObject::invokeMethod(target, slot, Qt::QueuedConnection, Q_ARG(int, a[0]));
        break;
    case 2:
        invoked =
            QMetaObject::invokeMethod(target, slot, Qt::QueuedConnection, Q_ARG(int, a[0]), Q_ARG(int, a[1]));
        break;
    default:
        invoked = QMetaObject::invokeMethod(target, slot, Qt::QueuedConnection, Q_ARG(int, a[0]),
                                            Q_ARG(int, a[1]), Q_ARG(int, a[2]));
        break;
    }
    if (!invoked)
        QLOG_WARN() << "The game page has no slot" << slot;
}

void GameDevListener::startListen()
{
    start(QThread::InheritPriority);
}

void GameDevListener::stopListen()
{
    requestInterruption();
    {
        // A reset waiting for its answer gives up now, and one started later does not wait.
        QMutexLocker lock(&m_mutex);
        m_stopping = true;
        m_resetAnswered.wakeAll();
    }
    if (QThread::currentThread() != this)
        wait();
    DeviceContext *ctx = context();
    {
        QMutexLocker lock(&RunEnv::registryMutex);
        for (auto it = RunEnv::devices.begin(); it != RunEnv::devices.end();)
            it = it.value() == ctx ? RunEnv::devices.erase(it) : std::next(it);
        for (auto it = RunEnv::listeners.begin(); it != RunEnv::listeners.end();)
            it = it.value() == this ? RunEnv::listeners.erase(it) : std::next(it);
    }
    QMutexLocker lock(&m_handleMutex);
    if (ctx && ctx->device && ctx->device->handle) {
        HidHelper::instance()->close(ctx->device->handle);
        ctx->device->handle = nullptr;
    }
}

void GameDevListener::write(const QByteArray &frame)
{
    QLOG_DEBUG() << "call hid_write: " << frame.toHex().constData();
    QMutexLocker lock(&m_handleMutex);
    DeviceContext *ctx = context();
    if (!ctx || !ctx->device || !ctx->device->handle) {
        QLOG_DEBUG() << "no device to write";
        return;
    }
    const int written = HidHelper::instance()->write(
        ctx->device->handle, reinterpret_cast<const unsigned char *>(frame.constData()), frame.size());
    if (written == -1)
        QLOG_WARN() << "hid_write failed.";
    else
        QLOG_DEBUG() << "hid_write success to write " << written << " bytes";
}

void GameDevListener::refresh()
{
    write(Gdl::request(0x01));
}

void GameDevListener::paste()
{
    QLOG_DEBUG() << "GameDevListener::paste()";
    write(commandFrame("0a05a1011910"));
}

void GameDevListener::enter()
{
    QLOG_DEBUG() << "GameDevListener::enter()";
    write(commandFrame("0a05a1002803"));
}

void GameDevListener::decodeInformation(const unsigned char *report, int length, QString *name, int *sensor)
{
    int end = 4;
    while (end < length && report[end] != 0)
        ++end;
    if (name)
        *name =
            end > 4 ? QString::fromLatin1(reinterpret_cast<const char *>(report) + 4, end - 4) : QString();
    if (sensor)
        *sensor = length >= 26 ? report[24] | (report[25] << 8) : 0;
}

int GameDevListener::keyIndex(int keyBit)
{
    if (keyBit < 0 || keyBit > 0xFF)
        return -1;
    int index = 0;
    int value = keyBit;
    while (value != 0 && (value & 1) == 0) {
        value /= 2;
        ++index;
    }
    return index;
}

QByteArray GameDevListener::configReport(const unsigned char *stateReport)
{
    QByteArray report(ReportSize, '\0');
    report[0] = 0x00;
    report[1] = 0x55;
    report[2] = static_cast<char>(0xAA);
    report[3] = 0x02;
    report[4] = static_cast<char>(stateReport[3] - 2);
    std::memcpy(report.data() + 5, stateReport + 6, 58);
    return report;
}

void GameDevListener::parseState(const unsigned char *report, int length)
{
    unsigned char buffer[ReportSize] = {};
    if (report && length > 0)
        std::memcpy(buffer, report, static_cast<size_t>(qMin(length, ReportSize)));
    QMutexLocker lock(&m_mutex);
    parseStateLocked(buffer);
}

void GameDevListener::parseStateLocked(const unsigned char *b)
{
    QLOG_DEBUG() << "set buf" << qUtf8Printable(Gdl::hexOf(b, ReportSize));
    if (!Gdl::isStateReport(b))
        return;
    std::memcpy(m_block, b, ReportSize);
    m_hasBlock = true;
    GameState &s = m_state;

    s.sleepTmrIx = (b[6] >> 2) & 0x07;
    const int gear = (b[6] >> 5) & 0x07;
    if (gear != s.dpiGear && s.dpiGear != -1 && !m_resetPending) {
        const int dpi = DpiTables::instance().value(s.dpiTableIx, gear);
        if (dpi >= 0)
            callPage("setCurrentDpi", {gear, dpi});
    }
    s.dpiGear = gear;

    const int rate = b[6] & 0x03;
    if (rate != s.rptRateIx && s.rptRateIx != -1 && !m_resetPending)
        callPage("setRptRate", {rate, Gdl::reportRates[rate]});
    s.rptRateIx = rate;

    const int battery = b[5];
    if (battery != s.battery && s.battery != -1 && !m_resetPending)
        callPage("setBattery", {battery});
    s.battery = battery;

    const int charge = (b[4] >> 7) & 1;
    const int full = (b[4] >> 6) & 1;
    const int warning = (b[4] >> 5) & 1;
    if ((charge != s.charge || full != s.full || warning != s.warning) && s.charge != -1 && !m_resetPending)
        callPage("setCharge", {charge, full, warning});
    s.charge = charge;
    s.full = full;
    s.warning = warning;

    m_resetPending = false;
    QLOG_DEBUG() << "dpiGear: " << gear << "rptRateIx: " << rate;

    s.idleIx = b[7] & 0x03;
    s.lightingOn = (b[7] >> 2) & 1;
    s.sleepEn = (b[7] >> 3) & 1;
    s.gameEn = (b[7] >> 4) & 1;
    s.customKeyMask = b[8];
    std::memcpy(s.keyFunctions, b + 9, sizeof s.keyFunctions);
    s.dpiSelectMask = b[26];

    const int effect = b[27];
    if (effect != s.lightingEffect && s.lightingEffect != -1)
        callPage("setLightingEffect", {(effect >> 4) & 1, effect & 0x0F});
    s.dpiTableIx = b[25];
    s.lightingEffect = effect;
    for (int i = 0; i < 7; ++i)
        s.lightingBytes[i] = b[32 + i];
    if (m_sensorId == Gdl::Sensor802)
        std::memcpy(s.dpiColors, b + 27, sizeof s.dpiColors);

    if (m_uiUpdatePending) {
        callPage("updateGameUi", {});
        m_uiUpdatePending = false;
    }
}

bool GameDevListener::sendConfig()
{
    QByteArray report;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_hasBlock) {
            QLOG_WARN() << "GameDevListener: no state report to configure from";
            return false;
        }
        report = configReport(m_block);
        std::memcpy(report.data(), m_configHeader, sizeof m_configHeader);
    }
    write(report);
    return true;
}

bool GameDevListener::changeBlock(const std::function<void(unsigned char *)> &change)
{
    {
        QMutexLocker lock(&m_mutex);
        if (!m_hasBlock) {
            QLOG_WARN() << "GameDevListener: no state report to configure from";
            return false;
        }
        change(m_block);
    }
    return sendConfig();
}

void GameDevListener::setCurrentDpi(int index)
{
    changeBlock([index](unsigned char *b) {
        b[6] = static_cast<unsigned char>((b[6] & 0x1F) | ((index & 0x07) << 5));
    });
}

void GameDevListener::setRptRate(int index)
{
    QLOG_DEBUG() << "GameDevListener::setRptRate"
                 << "send! rptIx :" << index;
    changeBlock(
        [index](unsigned char *b) { b[6] = static_cast<unsigned char>((b[6] & 0xFC) | (index & 0x03)); });
}

void GameDevListener::setSleepTmr(int index)
{
    QLOG_DEBUG() << "GameDevListener::setSleepTmr"
                 << "send! sleepTmrIx :" << index;
    changeBlock([index](unsigned char *b) {
        b[6] = static_cast<unsigned char>((b[6] & 0xE3) | ((index & 0x07) << 2));
    });
}

void GameDevListener::setidleTime(int index)
{
    QLOG_DEBUG() << "GameDevListener::setidleTime"
                 << "send! idleIx :" << index;
    changeBlock(
        [index](unsigned char *b) { b[7] = static_cast<unsigned char>((b[7] & 0xFC) | (index & 0x03)); });
}

void GameDevListener::setLightingOnOff(bool on)
{
    QLOG_DEBUG() << "GameDevListener::setLightingOnOff"
                 << "send! isOpen :" << on;
    changeBlock([on](unsigned char *b) { Gdl::setBit(b[7], 2, on); });
}

void GameDevListener::setSleepEn(bool on)
{
    QLOG_DEBUG() << "GameDevListener::setSleepEn"
                 << "send! isOpen :" << on;
    changeBlock([on](unsigned char *b) { Gdl::setBit(b[7], 3, on); });
}

void GameDevListener::setGameModeEnOnOff(bool on)
{
    QLOG_DEBUG() << "GameDevListener::setGameModeEnOnOff"
                 << "send! gameEn :" << on;
    changeBlock([on](unsigned char *b) { Gdl::setBit(b[7], 4, on); });
}

void GameDevListener::setDpiSelectList(int mask)
{
    changeBlock([mask](unsigned char *b) { b[26] = static_cast<unsigned char>(mask); });
}

void GameDevListener::setDpiColorBytes(int first, int second, int third)
{
    changeBlock([=](unsigned char *b) {
        b[27] = static_cast<unsigned char>(first);
        b[28] = static_cast<unsigned char>(second);
        b[29] = static_cast<unsigned char>(third);
    });
}

void GameDevListener::setLightingEffect(int effect)
{
    changeBlock([effect](unsigned char *b) { b[27] = static_cast<unsigned char>(effect); });
}

void GameDevListener::setLightingSpeed(int speed)
{
    changeBlock([speed](unsigned char *b) {
        for (int i = 32; i <= 38; ++i)
            b[i] = static_cast<unsigned char>((b[i] & 0x0F) | ((speed & 0x0F) << 4));
    });
}

void GameDevListener::resetLightingEffect()
{
    changeBlock([](unsigned char *b) { std::memset(b + 32, 0x25, 7); });
}

void GameDevListener::setCustomKey(int keyBit, int low, int high)
{
    const int index = keyIndex(keyBit);
    if (index < 0) {
        QLOG_WARN() << "GameDevListener: no key for the key bit" << keyBit;
        return;
    }
    QLOG_DEBUG() << "zeroCnt : " << index;
    changeBlock([=](unsigned char *b) {
        b[8] = static_cast<unsigned char>(b[8] | keyBit);
        b[9 + 2 * index] = static_cast<unsigned char>(low);
        b[10 + 2 * index] = static_cast<unsigned char>(high);
    });
}

void GameDevListener::cancelCustomKey(int keyBit)
{
    const int index = keyIndex(keyBit);
    if (index < 0) {
        QLOG_WARN() << "GameDevListener: no key for the key bit" << keyBit;
        return;
    }
    changeBlock([index](unsigned char *b) { Gdl::setBit(b[8], index, false); });
}

bool GameDevListener::resetSettings()
{
    QByteArray answer;
    {
        QMutexLocker lock(&m_mutex);
        m_resetPending = true;
        m_resetWaiting = true;
        m_resetAnswer.clear();
    }
    write(Gdl::request(0x04));
    {
        QMutexLocker lock(&m_mutex);
        QElapsedTimer timer;
        timer.start();
        while (m_resetAnswer.isEmpty() && !m_stopping) {
            const qint64 left = m_timing.resetAnswerTimeoutMs - timer.elapsed();
            if (left <= 0)
                break;
            m_resetAnswered.wait(&m_mutex, static_cast<unsigned long>(left));
        }
        m_resetWaiting = false;
        answer = m_resetAnswer;
        m_resetAnswer.clear();
        if (answer.isEmpty())
            m_resetPending = false;
    }
    QLOG_DEBUG() << "reset setting  res: " << (answer.isEmpty() ? -1 : answer.size());
    if (answer.isEmpty()) {
        QLOG_WARN() << "GameDevListener: the mouse did not answer the reset";
        return false;
    }
    if (!settleAfterReset()) {
        QLOG_WARN() << "GameDevListener: the listener stopped before the reset's answer was decoded";
        return false;
    }
    parseState(reinterpret_cast<const unsigned char *>(answer.constData()), answer.size());
    write(Gdl::request(0x03));
    return true;
}

bool GameDevListener::settleAfterReset()
{
    QMutexLocker lock(&m_mutex);
    QElapsedTimer timer;
    timer.start();
    while (!m_stopping) {
        const qint64 left = m_timing.resetSettleMs - timer.elapsed();
        if (left <= 0)
            return true;
        m_resetAnswered.wait(&m_mutex, static_cast<unsigned long>(left));
    }
    m_resetPending = false;
    return false;
}

void GameDevListener::requestReset()
{
    QMutexLocker lock(&m_mutex);
    m_uiUpdatePending = true;
}

void GameDevListener::publishCharge()
{
    QMutexLocker lock(&m_mutex);
    callPage("setCharge", {m_state.charge, m_state.full, m_state.warning});
}

GameState GameDevListener::gameState() const
{
    QMutexLocker lock(&m_mutex);
    return m_state;
}

int GameDevListener::sensorId() const
{
    QMutexLocker lock(&m_mutex);
    return m_sensorId;
}

QString GameDevListener::devName() const
{
    QMutexLocker lock(&m_mutex);
    return m_devName;
}

QByteArray GameDevListener::block() const
{
    QMutexLocker lock(&m_mutex);
    return m_hasBlock ? QByteArray(reinterpret_cast<const char *>(m_block), ReportSize) : QByteArray();
}

bool GameDevListener::pause(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!isInterruptionRequested()) {
        const qint64 left = milliseconds - timer.elapsed();
        if (left <= 0)
            return true;
        QThread::msleep(static_cast<unsigned long>(qMin<qint64>(left, 10)));
    }
    return false;
}

int GameDevListener::readReport(unsigned char *buffer)
{
    while (!isInterruptionRequested()) {
        std::memset(buffer, 0, ReportSize);
        hid_device *handle = context()->device->handle;
        if (!handle)
            return -1;
        const int result =
            HidHelper::instance()->readTimeout(handle, buffer, ReportSize, m_timing.readTimeoutMs);
        if (result != 0)
            return qMin(result, ReportSize);
    }
    return 0;
}

void GameDevListener::dispatch(const unsigned char *buffer, int length)
{
    QMutexLocker lock(&m_mutex);
    if (m_resetWaiting && m_resetAnswer.isEmpty()) {
        m_resetAnswer = QByteArray(reinterpret_cast<const char *>(buffer), length);
        m_resetAnswered.wakeAll();
        return;
    }
    parseStateLocked(buffer);
}

void GameDevListener::readFailed(int result)
{
    DeviceContext *ctx = context();
    QLOG_INFO() << "GameDevListener: 设备读取失败(设备无效或者设备拔出) Result: " << result;
    {
        QMutexLocker lock(&RunEnv::registryMutex);
        RunEnv::listeners.remove(ctx->device->key);
        RunEnv::deviceTags.remove(ctx->device->key);
    }
    emit deleteDevice(ctx);
    QLOG_INFO() << "GameDevListener: quit";
}

void GameDevListener::recognise(const unsigned char *report, int length)
{
    Q_UNUSED(length)
    DeviceContext *ctx = context();
    QLOG_DEBUG() << "filter buf: " << qUtf8Printable(Gdl::hexOf(report, ReportSize));
    if (report[2] != 0x01) {
        QMutexLocker lock(&m_mutex);
        m_uiUpdatePending = true;
    }
    ctx->device->model = Gdl::GameModel;
    IDeviceFactory *matched = nullptr;
    for (IDeviceFactory *factory : IDeviceFactory::factoryList()) {
        if (factory->match(ctx)) {
            matched = factory;
            break;
        }
    }
    if (!matched)
        return;
    matched->createDevice(ctx);
    if (!ctx->logic)
        return;
    {
        QMutexLocker lock(&RunEnv::registryMutex);
        if (!RunEnv::devices.contains(ctx->device->key))
            RunEnv::devices.insert(ctx->device->key, ctx);
    }
    parseState(report, ReportSize);
    emit newDevice(ctx);
}

void GameDevListener::run()
{
    DeviceContext *ctx = context();
    if (!ctx || !ctx->device) {
        QLOG_WARN() << "Device Context is invalid!";
        return;
    }
    DeviceHardwareInfo *device = ctx->device;
    if (!device->handle) {
        QLOG_WARN() << "Device Context Handle is invalid or it is a virtual device!";
        return;
    }
    {
        QMutexLocker lock(&RunEnv::registryMutex);
        if (RunEnv::devices.contains(device->key)) {
            QLOG_WARN() << "Device is created already!";
            return;
        }
    }

    unsigned char buffer[ReportSize];
    write(Gdl::request(0x00));
    int result = readReport(buffer);
    if (result == 0)
        return;
    if (result < 0) {
        readFailed(result);
        return;
    }
    {
        QString name;
        int sensor = 0;
        decodeInformation(buffer, result, &name, &sensor);
        QMutexLocker lock(&m_mutex);
        m_devName = name;
        m_sensorId = sensor;
        QLOG_DEBUG() << "info buf: " << qUtf8Printable(Gdl::hexOf(buffer, result)) << "devName : " << name
                     << "devModel : " << sensor;
    }

    write(Gdl::request(0x01));
    result = readReport(buffer);
    if (result == 0)
        return;
    if (result < 0) {
        readFailed(result);
        return;
    }
    recognise(buffer, result);

    QLOG_INFO() << "Hid消息开启...";
    while (!isInterruptionRequested()) {
        QLOG_TRACE() << "wait for reading.....  4: " << static_cast<void *>(device->handle)
                     << "read.....  6: ";
        result = readReport(buffer);
        if (result == 0)
            return;
        if (result < 0) {
            readFailed(result);
            return;
        }
        QLOG_TRACE() << "read.....  5: " << qUtf8Printable(Gdl::hexOf(buffer, ReportSize));
        dispatch(buffer, result);
        if (!pause(m_timing.statePauseMs))
            return;
    }
}
