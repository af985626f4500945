// The crash report on Linux: a handler for the fatal signals that writes a text report (signal,
// fault address, back trace, memory map) with async-signal-safe calls only, then lets the process
// die of the signal it received.
#include "systems/CrashDump.h"

#include <QByteArray>
#include <QFile>
#include <QMutex>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace SignalCrashDump {

constexpr int fatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr size_t pathCapacity = 4096;
constexpr size_t headerCapacity = 2048;
constexpr int maxFrames = 64;

// What the handler writes with, prepared outside it.
struct Prepared
{
    char pathPrefix[pathCapacity]; // "<folder>/<application> <version> "
    size_t pathPrefixLength;
    char header[headerCapacity]; // "application: ...\nversion: ...\n"
    size_t headerLength;
    long utcOffsetSeconds;
};

// Two slots, so that a renewal never changes the one the handler may be reading.
Prepared preparedSlots[2];
std::atomic<const Prepared *> active{nullptr};
std::atomic<bool> entered{false};
std::atomic<bool> reportDone{false};
QMutex installMutex;
bool handlerInstalled = false;
alignas(16) char alternateStack[64 * 1024];

// A fixed buffer filled without allocation.
struct Text
{
    char data[512];
    size_t length = 0;

    void add(const char *s, size_t n)
    {
        for (size_t i = 0; i < n && length < sizeof data; ++i)
            data[length++] = s[i];
    }
    void add(const char *s) { add(s, strlen(s)); }
    void addDecimal(unsigned long value, int width = 0)
    {
        char digits[24];
        int n = 0;
        do {
            digits[n++] = char('0' + value % 10);
            value /= 10;
        } while (value != 0 && n < int(sizeof digits));
        for (int i = n; i < width; ++i)
            add("0", 1);
        while (n > 0)
            add(&digits[--n], 1);
    }
    void addSigned(long value)
    {
        if (value < 0) {
            add("-");
            addDecimal(0UL - static_cast<unsigned long>(value));
        } else {
            addDecimal(static_cast<unsigned long>(value));
        }
    }
    void addHex(uintptr_t value)
    {
        static const char hex[] = "0123456789abcdef";
        add("0x");
        for (int shift = int(sizeof value * 8) - 4; shift >= 0; shift -= 4)
            add(&hex[(value >> shift) & 0xf], 1);
    }
};

void writeAll(int fd, const char *data, size_t length)
{
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        length -= size_t(n);
    }
}

void writeText(int fd, const Text &text)
{
    writeAll(fd, text.data, text.length);
}

// "yyyy-MM-dd-hhmmss" of the local time, from the clock and the offset taken at install time.
void addLocalTime(Text &text, long utcOffsetSeconds)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const long long local = static_cast<long long>(now.tv_sec) + utcOffsetSeconds;
    long long days = local / 86400;
    long long seconds = local % 86400;
    if (seconds < 0) {
        seconds += 86400;
        --days;
    }
    // Days since 1970-01-01 to a civil date (proleptic Gregorian calendar).
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long dayOfEra = days - era * 146097;
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long monthIndex = (5 * dayOfYear + 2) / 153;
    const long long day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const long long month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    const long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);

    text.addDecimal(static_cast<unsigned long>(year), 4);
    text.add("-");
    text.addDecimal(static_cast<unsigned long>(month), 2);
    text.add("-");
    text.addDecimal(static_cast<unsigned long>(day), 2);
    text.add("-");
    text.addDecimal(static_cast<unsigned long>(seconds / 3600), 2);
    text.addDecimal(static_cast<unsigned long>(seconds / 60 % 60), 2);
    text.addDecimal(static_cast<unsigned long>(seconds % 60), 2);
}

const char *signalName(int signalNumber)
{
    switch (signalNumber) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGABRT:
        return "SIGABRT";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    default:
        return "";
    }
}

void copyFile(int fd, const char *path)
{
    const int source = ::open(path, O_RDONLY | O_CLOEXEC);
    if (source < 0)
        return;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(source, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        writeAll(fd, buffer, size_t(n));
    }
    ::close(source);
}

void writeReport(const Prepared &prepared, int signalNumber, const siginfo_t *info)
{
    Text time;
    addLocalTime(time, prepared.utcOffsetSeconds);

    char path[pathCapacity + 32];
    memcpy(path, prepared.pathPrefix, prepared.pathPrefixLength);
    memcpy(path + prepared.pathPrefixLength, time.data, time.length);
    memcpy(path + prepared.pathPrefixLength + time.length, ".dmp", 5);

    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        static const char message[] = "dumpFile not vaild\n";
        writeAll(STDERR_FILENO, message, sizeof message - 1);
        return;
    }

    Text head;
    head.add("Crash report\n");
    writeText(fd, head);
    writeAll(fd, prepared.header, prepared.headerLength);
    head.length = 0;
    head.add("time: ");
    head.add(time.data, time.length);
    head.add("\nsignal: ");
    head.addDecimal(static_cast<unsigned long>(signalNumber));
    head.add(" ");
    head.add(signalName(signalNumber));
    if (info) {
        head.add("\ncode: ");
        head.addSigned(info->si_code);
        head.add("\naddress: ");
        head.addHex(reinterpret_cast<uintptr_t>(info->si_addr));
    }
    head.add("\nprocess: ");
    head.addDecimal(static_cast<unsigned long>(getpid()));
    head.add("\nthread: ");
    head.addDecimal(static_cast<unsigned long>(syscall(SYS_gettid)));
    head.add("\n\nbacktrace:\n");
    writeText(fd, head);

    void *frames[maxFrames];
    const int count = backtrace(frames, maxFrames);
    backtrace_symbols_fd(frames, count, fd);

    static const char mapsTitle[] = "\nmemory map:\n";
    writeAll(fd, mapsTitle, sizeof mapsTitle - 1);
    copyFile(fd, "/proc/self/maps");
    ::close(fd);
}

void dieOf(int signalNumber)
{
    struct sigaction action
    {
    };
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signalNumber, &action, nullptr);
    // Delivered once the handler returns; a fault also recurs when the instruction runs again.
    raise(signalNumber);
}

void crashDumpFilter(int signalNumber, siginfo_t *info, void *)
{
    const int savedErrno = errno;
    if (!entered.exchange(true)) {
        if (const Prepared *prepared = active.load())
            writeReport(*prepared, signalNumber, info);
        reportDone.store(true);
    } else {
        // Another thread is writing the report: give it up to two seconds to finish.
        for (int i = 0; i < 200 && !reportDone.load(); ++i) {
            const timespec pause{0, 10 * 1000 * 1000};
            nanosleep(&pause, nullptr);
        }
    }
    dieOf(signalNumber);
    errno = savedErrno;
}

bool prepare(Prepared &prepared, const QString &applicationName, const QString &version,
             const QString &folder)
{
    const QByteArray prefix =
        QFile::encodeName((folder.isEmpty() ? QStringLiteral(".") : folder) + QLatin1Char('/') +
                          applicationName + QLatin1Char(' ') + version + QLatin1Char(' '));
    const QByteArray header =
        "application: " + applicationName.toUtf8() + "\nversion: " + version.toUtf8() + '\n';
    if (size_t(prefix.size()) >= pathCapacity || size_t(header.size()) > headerCapacity)
        return false;
    memcpy(prepared.pathPrefix, prefix.constData(), size_t(prefix.size()));
    prepared.pathPrefixLength = size_t(prefix.size());
    memcpy(prepared.header, header.constData(), size_t(header.size()));
    prepared.headerLength = size_t(header.size());

    const time_t now = time(nullptr);
    struct tm local
    {
    };
    localtime_r(&now, &local);
    prepared.utcOffsetSeconds = local.tm_gmtoff;
    return true;
}

bool installHandler()
{
    // The first back trace may load the unwinder, which is not safe inside a handler.
    void *frames[2];
    backtrace(frames, 2);

    // A stack of its own, so that a stack overflow still gets its report.
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
        stack_t own{};
        own.ss_sp = alternateStack;
        own.ss_size = sizeof alternateStack;
        sigaltstack(&own, nullptr);
    }

    struct sigaction action
    {
    };
    action.sa_sigaction = crashDumpFilter;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : fatalSignals)
        sigaddset(&action.sa_mask, signalNumber);
    bool ok = true;
    for (int signalNumber : fatalSignals)
        ok = sigaction(signalNumber, &action, nullptr) == 0 && ok;
    return ok;
}

} // namespace SignalCrashDump

namespace CrashDump {

bool install(const QString &applicationName, const QString &version, const QString &folder)
{
    using namespace SignalCrashDump;
    QMutexLocker lock(&installMutex);
    Prepared &next = active.load() == &preparedSlots[0] ? preparedSlots[1] : preparedSlots[0];
    if (!prepare(next, applicationName, version, folder))
        return false;
    active.store(&next);
    if (!handlerInstalled)
        handlerInstalled = installHandler();
    return handlerInstalled;
}

QString fileName(const QString &applicationName, const QString &version, const QDateTime &localTime)
{
    return QStringLiteral("%1 %2 %3.dmp")
        .arg(applicationName, version, localTime.toString(QStringLiteral("yyyy-MM-dd-hhmmss")));
}

} // namespace CrashDump
