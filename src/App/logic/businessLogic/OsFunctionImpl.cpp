#include "logic/businessLogic/OsFunctionImpl.h"

#include "QsLog.h"
#include "config/Configurations.h"
#include "device/mouse/common/MouseKeys.h"
#include "util/AppHelper.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTimer>

namespace OsFunctionImplPrivate {

OsFunctionImpl::KeySender &keySender()
{
    static OsFunctionImpl::KeySender sender;
    return sender;
}

OsFunctionImpl::Scheduler &scheduler()
{
    static OsFunctionImpl::Scheduler instance;
    return instance;
}

// The injector of the GUI thread, connected on first use.
X11KeyInjector &injector()
{
    static X11KeyInjector keys;
    return keys;
}

QString hex(int value)
{
    return QString::number(value, 16);
}

} // namespace OsFunctionImplPrivate

const OsFunctionImpl::Tool OsFunctionImpl::Calculator{"/Tools/Calculator", "gnome-calculator"};
const OsFunctionImpl::Tool OsFunctionImpl::TaskManager{"/Tools/TaskManager", "gnome-system-monitor"};
const OsFunctionImpl::Tool OsFunctionImpl::ControlPanel{"/Tools/ControlPanel", "gnome-control-center"};
const OsFunctionImpl::Tool OsFunctionImpl::ProgramsAndFeatures{"/Tools/ProgramsAndFeatures",
                                                               "gnome-software"};
const OsFunctionImpl::Tool OsFunctionImpl::CommandPrompt{"/Tools/CommandPrompt", "x-terminal-emulator"};
const OsFunctionImpl::Tool OsFunctionImpl::MouseSettings{"/Tools/MouseSettings",
                                                         "gnome-control-center mouse"};
const OsFunctionImpl::Tool OsFunctionImpl::Notepad{"/Tools/Notepad", "gedit"};

void OsFunctionImpl::setKeySender(KeySender sender)
{
    OsFunctionImplPrivate::keySender() = std::move(sender);
}

void OsFunctionImpl::setScheduler(Scheduler instance)
{
    OsFunctionImplPrivate::scheduler() = std::move(instance);
}

int OsFunctionImpl::sendKeys(const QVector<KeyEvent> &events)
{
    if (OsFunctionImplPrivate::keySender())
        return OsFunctionImplPrivate::keySender()(events);
    return OsFunctionImplPrivate::injector().sendVirtualKeys(events);
}

void OsFunctionImpl::schedule(int delayMs, std::function<void()> step)
{
    if (OsFunctionImplPrivate::scheduler()) {
        OsFunctionImplPrivate::scheduler()(delayMs, std::move(step));
        return;
    }
    // Bound to the application: a step never outlives the process's event loop.
    QTimer::singleShot(delayMs, Qt::PreciseTimer, QCoreApplication::instance(), std::move(step));
}

bool OsFunctionImpl::pressEnter()
{
    return sendKeys({{VkReturn, true}, {VkReturn, false}}) == 2;
}

bool OsFunctionImpl::pressBackspace()
{
    return sendKeys({{VkBack, true}, {VkBack, false}}) == 2;
}

bool OsFunctionImpl::showDesktop()
{
    // The pauses are timers, so the GUI thread keeps running in between.
    const bool first = sendKeys({{VkLeftWindows, true}}) == 1;
    schedule(ChordPauseMs, [] {
        sendKeys({{VkD, true}});
        schedule(ChordPauseMs, [] {
            sendKeys({{VkD, false}});
            schedule(ChordPauseMs, [] {
                if (sendKeys({{VkLeftWindows, false}}) != 1)
                    QLOG_DEBUG().noquote() << "SendInput failed: 0x" + OsFunctionImplPrivate::hex(1);
            });
        });
    });
    return first;
}

bool OsFunctionImpl::sendShortcut(int modifiers, int key)
{
    QVector<int> modifierKeys;
    for (int bit : {int(Qt::ControlModifier), int(Qt::AltModifier), int(Qt::ShiftModifier)}) {
        if (modifiers & bit) {
            if (const int virtualKey = MouseKeys::qtKeyToVirtualKey(bit))
                modifierKeys << virtualKey;
        }
    }
    int mainKey = key;
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        mainKey = MouseKeys::qtKeyToVirtualKey(key);

    QVector<KeyEvent> events;
    for (int virtualKey : qAsConst(modifierKeys))
        events << KeyEvent{virtualKey, true};
    if (mainKey)
        events << KeyEvent{mainKey, true};
    for (int virtualKey : qAsConst(modifierKeys))
        events << KeyEvent{virtualKey, false};
    if (mainKey)
        events << KeyEvent{mainKey, false};
    if (events.isEmpty())
        return false;
    return sendKeys(events) == events.size();
}

bool OsFunctionImpl::openUrl(const QString &address)
{
    return AppHelper::openWebAddress(address);
}

bool OsFunctionImpl::switchWindow()
{
    const bool first = sendKeys({{VkAlt, true}, {VkTab, true}}) == 2;
    schedule(ChordPauseMs, [] { sendKeys({{VkAlt, false}, {VkTab, false}}); });
    return first;
}

bool OsFunctionImpl::lockScreen()
{
    QProcess process;
    process.setProgram(QStringLiteral("loginctl"));
    process.setArguments({QStringLiteral("lock-session")});
    process.start();
    QString failure;
    if (!process.waitForStarted(LockTimeoutMs)) {
        failure = OsFunctionImplPrivate::hex(int(process.error())) + QStringLiteral(" (not started: ") +
                  process.errorString() + ')';
    } else if (!process.waitForFinished(LockTimeoutMs)) {
        process.kill();
        process.waitForFinished(LockTimeoutMs);
        failure = OsFunctionImplPrivate::hex(int(QProcess::Timedout)) + QStringLiteral(" (no answer)");
    } else if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        failure = OsFunctionImplPrivate::hex(process.exitCode()) + QStringLiteral(" (refused)");
    }
    if (failure.isEmpty())
        return true;
    QLOG_ERROR().noquote() << "LockWorkStation failed: 0x" + failure;
    return false;
}

bool OsFunctionImpl::closeWindow()
{
    const int sent = sendKeys({{VkAlt, true}, {VkF4, true}, {VkAlt, false}, {VkF4, false}});
    if (sent < 4) {
        QLOG_DEBUG().noquote() << "SendInput failed: 0x" + OsFunctionImplPrivate::hex(4 - sent);
        QLOG_DEBUG() << "SendInput send: " << sent;
        return false;
    }
    return true;
}

bool OsFunctionImpl::openThisPc()
{
    return AppHelper::openLocalPath(QDir::homePath());
}

bool OsFunctionImpl::openCalculator()
{
    return startTool(Calculator);
}

bool OsFunctionImpl::openTaskManager()
{
    return startTool(TaskManager);
}

bool OsFunctionImpl::openControlPanel()
{
    return startTool(ControlPanel);
}

bool OsFunctionImpl::openProgramsAndFeatures()
{
    return startTool(ProgramsAndFeatures);
}

bool OsFunctionImpl::openCommandPrompt()
{
    return startTool(CommandPrompt);
}

bool OsFunctionImpl::openMouseSettings()
{
    QLOG_DEBUG() << "openMouseSettings";
    return startTool(MouseSettings);
}

QStringList OsFunctionImpl::toolCommand(const Tool &tool)
{
    const QVariant value = Configurations::get()->value(QLatin1String(tool.settingKey));
    QStringList command;
    if (value.type() == QVariant::StringList)
        command = value.toStringList();
    else
        command = QProcess::splitCommand(value.toString());
    command.removeAll(QString());
    if (command.isEmpty())
        command = QProcess::splitCommand(QString::fromLatin1(tool.defaultCommand));
    return command;
}

bool OsFunctionImpl::startTool(const Tool &tool)
{
    QStringList command = toolCommand(tool);
    const QString program = command.takeFirst();
    if (AppHelper::startProgram(program, command))
        return true;
    QLOG_ERROR() << "程序启动失败 " << program << "(setting" << tool.settingKey << ")";
    return false;
}

bool OsFunctionImpl::startProgram(const QString &path)
{
    if (AppHelper::startProgram(path))
        return true;
    QLOG_ERROR() << "程序启动失败 " << path;
    return false;
}

bool OsFunctionImpl::openLocation(const QString &path)
{
    if (path.isEmpty())
        return false;
    if (AppHelper::isExecutableFile(path))
        return startProgram(path);
    return AppHelper::openLocalPath(path);
}
