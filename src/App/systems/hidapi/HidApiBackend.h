#pragma once

#include "systems/IHidBackend.h"

// The HID backend of the program: hidapi over the kernel's hidraw devices.
class HidApiBackend : public IHidBackend
{
public:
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
};
