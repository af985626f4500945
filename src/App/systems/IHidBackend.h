#pragma once

#include <QString>

#include <cstddef>

struct hid_device_info;
typedef struct hid_device_ hid_device;

// The HID calls the program makes, shaped after hidapi. The program's backend forwards to
// hidapi (systems/hidapi/HidApiBackend); tests install a scripted fake. Handles and
// enumeration lists come from, and go back to, the same backend.
class IHidBackend
{
public:
    virtual ~IHidBackend() = default;

    // 0 on success, -1 on failure.
    virtual int init() = 0;
    // A list of every interface with the ids (0 and 0: all), or null; free it with freeEnumeration.
    virtual hid_device_info *enumerate(unsigned short vendorId, unsigned short productId) = 0;
    virtual void freeEnumeration(hid_device_info *list) = 0;
    // A handle, or null on failure (the reason then comes from error(nullptr)).
    virtual hid_device *openPath(const char *path) = 0;
    // The last failure of the handle, or of the last open for a null handle.
    virtual QString error(hid_device *handle) = 0;
    // Blocks until one input report arrives; the bytes stored, or -1 when the device cannot be read.
    virtual int read(hid_device *handle, unsigned char *data, std::size_t length) = 0;
    // As read, waiting at most the milliseconds (-1: no limit); 0 when none arrived in time.
    virtual int readTimeout(hid_device *handle, unsigned char *data, std::size_t length,
                            int milliseconds) = 0;
    // The first byte is the report id; the bytes written, or -1.
    virtual int write(hid_device *handle, const unsigned char *data, std::size_t length) = 0;
    virtual void close(hid_device *handle) = 0;
    // The device's strings, or an empty text when they cannot be read.
    virtual QString productString(hid_device *handle, int maxLength) = 0;
    virtual QString serialNumberString(hid_device *handle, int maxLength) = 0;
};
