#include "systems/hidapi/HidApiBackend.h"

#include <hidapi/hidapi.h>

#include <QVarLengthArray>

#include <algorithm>

namespace HidApiBackendText {

using StringReader = int (*)(hid_device *, wchar_t *, size_t);

QString readString(StringReader reader, hid_device *handle, int maxLength)
{
    if (!handle || maxLength <= 0)
        return QString();
    QVarLengthArray<wchar_t, 130> buffer(maxLength + 1);
    std::fill(buffer.begin(), buffer.end(), wchar_t(0));
    if (reader(handle, buffer.data(), static_cast<size_t>(buffer.size())) != 0)
        return QString();
    return QString::fromWCharArray(buffer.constData());
}

} // namespace HidApiBackendText

int HidApiBackend::init()
{
    return hid_init();
}

hid_device_info *HidApiBackend::enumerate(unsigned short vendorId, unsigned short productId)
{
    return hid_enumerate(vendorId, productId);
}

void HidApiBackend::freeEnumeration(hid_device_info *list)
{
    hid_free_enumeration(list);
}

hid_device *HidApiBackend::openPath(const char *path)
{
    return hid_open_path(path);
}

QString HidApiBackend::error(hid_device *handle)
{
    const wchar_t *text = hid_error(handle);
    return text ? QString::fromWCharArray(text) : QString();
}

int HidApiBackend::read(hid_device *handle, unsigned char *data, std::size_t length)
{
    return hid_read(handle, data, length);
}

int HidApiBackend::readTimeout(hid_device *handle, unsigned char *data, std::size_t length, int milliseconds)
{
    return hid_read_timeout(handle, data, length, milliseconds);
}

int HidApiBackend::write(hid_device *handle, const unsigned char *data, std::size_t length)
{
    return hid_write(handle, data, length);
}

void HidApiBackend::close(hid_device *handle)
{
    hid_close(handle);
}

QString HidApiBackend::productString(hid_device *handle, int maxLength)
{
    return HidApiBackendText::readString(&hid_get_product_string, handle, maxLength);
}

QString HidApiBackend::serialNumberString(hid_device *handle, int maxLength)
{
    return HidApiBackendText::readString(&hid_get_serial_number_string, handle, maxLength);
}
