#pragma once

#include <QJsonObject>
#include <QString>

#include "util/RequestGroup.h"

#include <functional>

class ConfigClient;
class DeviceContext;

// Keeps the configuration the maker's server delivers current under the data folder: device
// catalogues with their images, the proxy list, the recommended tabs, the engine list, the
// language settings and the engine-language list. Static operations only; results go back
// through the callbacks or into files and settings. Everything runs on the GUI thread.
class CloudConfigHelper
{
public:
    CloudConfigHelper() = delete;

    // code 0 success, 1 failure; folder is the catalogue's absolute folder on success.
    using DeviceJsonCallback = std::function<void(int code, const QString &message, const QString &folder)>;
    // code 1: list from the server; 0: the built-in default was applied.
    using ProxyListCallback = std::function<void(int code, const QString &message)>;
    using RecommendationsCallback = std::function<void(QJsonObject)>;

    // The shared request client (created on first use, kept until exit).
    static ConfigClient *apiServer();

    static void requestEngineList(int vid, int pid, int model, const QString &uuid);
    static void requestLanguageSetting(int vid, int pid, int model, const QString &uuid);
    static void requestEngineLanguages();
    static void requestEngineLanguageData();

    // Replaces the packaged mouse catalogues by those of every product of the tenant. done, when
    // given, hears once whether the list and every catalogue it started succeeded (an empty
    // tenant requests nothing and succeeds).
    static void requestCloudConfig(const QString &tenantName, RequestGroup::Done done = {});
    // What a catalogue request keeps of the device that asked, taken when it asks: the kind of
    // catalogue its factory loads ("pointer", "mouse", "podmouse", "keyboard") and the MD5 of the
    // catalogue it has loaded.
    struct CatalogueAsker
    {
        QString kind = QStringLiteral("mouse");
        bool hasCatalogue = false;
        QString loadedMd5;
    };
    // The kind of the device's factory (without one "keyboard" for a keyboard, else "mouse") and
    // its loaded catalogue; a null device has none.
    static CatalogueAsker catalogueAsker(const DeviceContext *device);

    // The catalogue of a connected device, written under "/Cache/device/<kind>" unless the
    // loaded one already has the server's MD5. The first form asks for the current device.
    static void requestDeviceJson(int vid, int pid, int model, const QString &uuid,
                                  DeviceJsonCallback callback);
    static void requestDeviceJson(const CatalogueAsker &asker, int vid, int pid, int model,
                                  const QString &uuid, DeviceJsonCallback callback);
    // The catalogue of one product, always written under "/config/device/cloud"; the callback
    // hears every outcome, a product without id or a failed request included.
    static void requestDeviceJson(const QJsonObject &product, DeviceJsonCallback callback);
    // A catalogue reply: package mode writes under "/config/device/cloud", otherwise it is the
    // current device's (as asked by requestDeviceJson's first form).
    static void respondDeviceJsonSuccess(const QString &body, const QJsonObject &product, bool isPackage,
                                         DeviceJsonCallback callback);

    static void requestProxyList(ProxyListCallback callback);
    static void requestRecommandations(const QString &deviceToken, RecommendationsCallback callback);

    // Downloads the images package (https only, size-capped) to folder + "/temp.zip", unpacks its
    // files flat into folder (no ".json" ones) and removes the zip; then calls back (0, "更新完成",
    // folder), or (1, reason, "") when the download or the unpacking failed.
    static void downloadImagePackage(const QString &url, const QString &folder, DeviceJsonCallback callback);
    // Downloads url (https only, capped as the images package) to fileName + ".tmp", then puts
    // it in place of fileName.
    static void downloadImage(const QString &url, const QString &fileName);
    // The most entries an images package may hold; a larger one is extracted only in part.
    static constexpr int imagePackageMaxEntries = 10000;
    // Writes the file entries of the zip flat into folder, passing over those whose suffix is one
    // of skipSuffixes (".json", or several separated by commas; whole suffixes, any case). False
    // when the archive could not be read whole (also beyond imagePackageMaxEntries entries).
    static bool extractZip(const QString &zipPath, const QString &folder, const QString &skipSuffixes);
    // Puts from in place of to in one step; false (and from kept) when that failed.
    static bool renameFile(const QString &from, const QString &to);

    // The JSON file re-serialised indented, optionally decrypted first; empty when the file is
    // missing (without a log line), unreadable or not JSON.
    static QString readJsonFile(const QString &path, bool decrypt);

    // The language-table key of a tab code: a code longer than three characters that ends in
    // "_H5" (exact case) loses that ending; any other code is its own key.
    static QString tabNameKey(const QString &tabCode);

    // The address of the built-in proxy: the host setting and port 9199.
    static QString defaultProxyAddress();

    // The device the helper acts for: the current device, or null.
    static DeviceContext *currentDevice();

    // The MD5 text (32 lower-case hexadecimal characters) of the text's UTF-8 bytes.
    static QString md5Text(const QString &text);
};
