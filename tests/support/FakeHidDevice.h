#pragma once

#include "systems/IHidBackend.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QWaitCondition>

#include <functional>
#include <memory>
#include <vector>

namespace KelvarinTest {

class FakeHidBackend;

// What the enumeration reports for one fake HID interface.
struct FakeHidInterface
{
    QString path; // made unique by the backend when empty
    unsigned short vendorId = 0;
    unsigned short productId = 0;
    QString serialNumber;
    unsigned short releaseNumber = 0;
    QString manufacturer;
    QString product;
    unsigned short usagePage = 0;
    unsigned short usage = 0;
    int interfaceNumber = 0;
};

// The vendor interface (usage page 0xff00) of a mouse made by "Maker".
FakeHidInterface makerMouseInterface(unsigned short vendorId, unsigned short productId,
                                     const QString &product);

// One scripted HID interface. Input reports are queued up front or sent as replies to the
// commands the program writes; every write is logged. All calls are thread-safe: the program
// reads on its listener threads while the test scripts on its own.
//
//     FakeHidScope hid;
//     FakeHidDevice &mouse = hid.add({"", 0x046d, 0x00ba, "", 0, "Maker", "Receiver", 0xff00});
//     mouse.replyTo("0a01", {"0a0101000000000001"});   // answers the identification command
//     mouse.queueHex("0a9c...");                        // an audio frame, read at once
//     ... QVERIFY(mouse.waitForWrites(1)); QCOMPARE(mouse.writes().first().toHex(), ...);
//     mouse.unplug();                                   // reads now fail with -1
class FakeHidDevice
{
public:
    using Responder = std::function<QList<QByteArray>(const QByteArray &frame)>;

    FakeHidInterface info() const;

    // Input reports, read in order; those left unread when the last open handle closes are dropped.
    FakeHidDevice &queueReport(const QByteArray &report);
    // A report written as hexadecimal digits (blanks allowed).
    FakeHidDevice &queueHex(const QString &hex);
    // When a written frame (report id first) begins with the prefix, the replies are queued.
    // Rules are tried in the order they were added; a rule with once is dropped after use.
    FakeHidDevice &replyTo(const QByteArray &prefix, const QList<QByteArray> &replies, bool once = false);
    FakeHidDevice &replyToHex(const QString &prefixHex, const QStringList &repliesHex, bool once = false);
    // Called for every written frame no rule answered; its reports are queued.
    FakeHidDevice &setResponder(Responder responder);

    // Every frame written so far, report id first.
    QList<QByteArray> writes() const;
    void clearWrites();
    // Waits (processing events) until at least the count of frames has been written.
    bool waitForWrites(int count, int timeoutMs = 5000) const;
    // Reports queued and not read yet.
    int pendingReports() const;
    bool waitUntilRead(int timeoutMs = 5000) const;

    // The device goes away: enumeration drops it, its handles fail every read and write.
    void unplug();
    // The next read returns -1 once (a read error); the device stays.
    void failNextRead();
    // Opening fails while set, with the text as the open error.
    void setOpenFails(bool fails, const QString &error = QStringLiteral("Permission denied"));
    void setWriteFails(bool fails);

    bool isOpen() const;
    int openCount() const;
    int closeCount() const;
    bool isPlugged() const;

private:
    friend class FakeHidBackend;
    FakeHidDevice(FakeHidBackend *backend, const FakeHidInterface &info);

    struct Rule
    {
        QByteArray prefix;
        QList<QByteArray> replies;
        bool once = false;
    };

    FakeHidBackend *m_backend;
    FakeHidInterface m_info;
    QList<QByteArray> m_reports;
    QList<QByteArray> m_writes;
    QList<Rule> m_rules;
    Responder m_responder;
    bool m_plugged = true;
    bool m_failNextRead = false;
    bool m_openFails = false;
    QString m_openError;
    bool m_writeFails = false;
    int m_openHandles = 0;
    int m_opens = 0;
    int m_closes = 0;
};

// A HID backend of scripted devices. Handles stay allocated until the backend goes, so a
// use after close is counted (misuses()) rather than a crash.
class FakeHidBackend : public IHidBackend
{
public:
    FakeHidBackend();
    ~FakeHidBackend() override;

    FakeHidDevice &addDevice(const FakeHidInterface &info);
    QList<FakeHidDevice *> devices() const;
    // Calls with a handle that was closed, never opened, or from another backend.
    int misuses() const;
    // Enumeration lists not freed yet.
    int openEnumerations() const;

    int init() override;
    hid_device_info *enumerate(unsigned short vendorId, unsigned short productId) override;
    void freeEnumeration(hid_device_info *list) override;
    hid_device *openPath(const char *path) override;
    QString error(hid_device *handle) override;
    int read(hid_device *handle, unsigned char *data, std::size_t length) override;
    int readTimeout(hid_device *handle, unsigned char *data, std::size_t length, int milliseconds) override;
    int write(hid_device *handle, const unsigned char *data, std::size_t length) override;
    void close(hid_device *handle) override;
    QString productString(hid_device *handle, int maxLength) override;
    QString serialNumberString(hid_device *handle, int maxLength) override;

private:
    friend class FakeHidDevice;
    struct Handle;
    Handle *handleOf(hid_device *handle); // null (and a misuse) when not an open handle

    mutable QMutex m_mutex;
    mutable QWaitCondition m_changed;
    std::vector<std::unique_ptr<FakeHidDevice>> m_devices;
    std::vector<std::unique_ptr<Handle>> m_handles;
    QString m_lastOpenError;
    int m_misuses = 0;
    int m_enumerations = 0;
    int m_nextPath = 0;
};

// Installs a fresh fake backend into HidHelper for its lifetime and puts the previous one back.
class FakeHidScope
{
public:
    FakeHidScope();
    ~FakeHidScope();
    FakeHidScope(const FakeHidScope &) = delete;
    FakeHidScope &operator=(const FakeHidScope &) = delete;

    FakeHidBackend &backend() { return *m_backend; }
    FakeHidDevice &add(const FakeHidInterface &info) { return m_backend->addDevice(info); }

private:
    std::shared_ptr<FakeHidBackend> m_backend;
    std::shared_ptr<IHidBackend> m_previous;
};

} // namespace KelvarinTest
