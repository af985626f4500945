#pragma once

#include "systems/IHidBackend.h"

#include <QMutex>

#include <memory>

struct DeviceHardwareInfo;
class QTextStream;

// One HID enumeration, freed by the backend that made it when it goes. Iterate it for the
// entries in enumeration order.
class HidEnumeration
{
public:
    HidEnumeration(std::shared_ptr<IHidBackend> backend, hid_device_info *list);
    ~HidEnumeration();
    HidEnumeration(HidEnumeration &&other) noexcept;
    HidEnumeration(const HidEnumeration &) = delete;
    HidEnumeration &operator=(const HidEnumeration &) = delete;
    HidEnumeration &operator=(HidEnumeration &&) = delete;

    class Iterator
    {
    public:
        explicit Iterator(const hid_device_info *entry) : m_entry(entry) {}
        const hid_device_info *operator*() const { return m_entry; }
        Iterator &operator++();
        bool operator!=(const Iterator &other) const { return m_entry != other.m_entry; }

    private:
        const hid_device_info *m_entry;
    };
    Iterator begin() const { return Iterator(m_list); }
    Iterator end() const { return Iterator(nullptr); }
    bool isEmpty() const { return m_list == nullptr; }

private:
    std::shared_ptr<IHidBackend> m_backend;
    hid_device_info *m_list;
};

// The program's access to HID devices: finding, opening, reading and writing them through
// the installed backend (hidapi unless a test installs its fake).
class HidHelper
{
public:
    static HidHelper *instance();

    // Opens the record's device by its path and stores the handle in the record.
    bool open(DeviceHardwareInfo *device);
    // Writes the dump of every interface with the ids (0 and 0: all) to the stream, each
    // followed by a blank line, or to the debug log without a stream.
    void enumerateDevices(unsigned short vendorId, unsigned short productId, QTextStream *stream);

    // The calls of the backend, for the listeners and the firmware update.
    int init();
    HidEnumeration enumerate(unsigned short vendorId, unsigned short productId);
    int read(hid_device *handle, unsigned char *data, std::size_t length);
    int readTimeout(hid_device *handle, unsigned char *data, std::size_t length, int milliseconds);
    int write(hid_device *handle, const unsigned char *data, std::size_t length);
    void close(hid_device *handle);
    QString error(hid_device *handle);
    QString productString(hid_device *handle, int maxLength);
    QString serialNumberString(hid_device *handle, int maxLength);

    // The installed backend; a call in progress keeps the one it started with.
    std::shared_ptr<IHidBackend> backend() const;
    // Installs a backend (null: hidapi again) and returns the one it replaces. Install before
    // any device is opened: handles belong to the backend that made them.
    std::shared_ptr<IHidBackend> setBackend(std::shared_ptr<IHidBackend> backend);

private:
    HidHelper();

    mutable QMutex m_mutex;
    std::shared_ptr<IHidBackend> m_backend;
};
