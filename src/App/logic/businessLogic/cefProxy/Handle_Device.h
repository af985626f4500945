#pragma once

#include "logic/businessLogic/cefProxy/RestfulResult.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QVariant>

struct ProductInfo;

// The device area of the bridge. One instance registers its methods during static
// initialisation; "device/productInfo/v2" is registered beside it.
class Handle_Device
{
public:
    Handle_Device();

    // What a worker method needs of the current device, copied under the registry lock so that
    // a removal on the GUI thread meanwhile cannot pull the records from under it.
    struct Snapshot
    {
        bool present = false;
        QString serialNumber;
        int model = 0;
        int firmwareVersion = 0;
        QString product;
        QByteArray multiCode;
        QString bleMac;
        int battery = -1;
        bool bluetooth = false;
        int identVid = -1;
        int identPid = -1;
        QString identUuid;
        QString deviceToken;
        QString folder;
        bool rawdata = false; // the matched identifier: the device sends its own audio
    };
    static Snapshot currentDevice();

    // The "device/productInfo" object: the product's JSON with its texts, flags, images as
    // Base64 PNG, "buttons" as an array and the e-mail address (the default contact address,
    // /Setting/DefaultContactEmail, for a product without one).
    static QJsonObject productObject(const ProductInfo &product);
    // The "device/guideiInfo" object: the guide images the product names, as Base64 PNG.
    static QJsonObject guideObject(const ProductInfo &product);
    // Base64 of the image file written as PNG; empty for a file that cannot be loaded.
    static QString imageToBase64(const QString &path);
    // The multi-code of a raw reply as lower-case hexadecimal: byte 2 holds its length plus 2,
    // the code starts at byte 4. A length byte below 2 or past the reply gives "" and a WARN.
    static QString multiCodeText(const QByteArray &reply);
    // The compact JSON body of the device login.
    static QByteArray loginBody(const Snapshot &device, qint64 nowMs);
    // The blocking device login of "device/deviceToken": the token, or "" on any failure or
    // after loginTimeoutMs without an answer.
    static QString deviceLogin(const Snapshot &device);
    static constexpr int loginTimeoutMs = 2000;

    using Items = QMap<QString, QVariant>;
    // The settings methods. The workers use the current device only under the registry lock and
    // change its settings through the record's setters (which take the record's lock and save).
    static RestfulResult deviceSetting();
    // On the GUI thread. Base64 items that do not decode strictly are left out and named in the
    // report as "Not Base64: <name>".
    static RestfulResult setDeviceSetting(const Items &items);
    static RestfulResult dpiConfig();
    static RestfulResult hardwareSetting();
    static RestfulResult setHardwareSetting(const Items &items);
    static RestfulResult setFunctions(const Items &items);
    // The audio input a settings record without one gets: the pro-model microphone for a device
    // that sends its own audio, else the last listed input containing the product microphone
    // name (ignoring case); "" when none does.
    static QString defaultAudioInput(const QStringList &inputs, bool rawdata);
};
