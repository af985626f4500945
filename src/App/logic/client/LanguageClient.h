#pragma once

#include "orm/client/BaseClient.h"

#include <QString>

// Fetches the user-interface language packs of the desktop program and of the device pages from
// the product API. Each operation sends one request and returns its raw-text interceptor at once;
// the caller attaches its callbacks and reads the reply. No request carries an Authorization
// header.
class LanguageClient : public BaseClient
{
public:
    static LanguageClient *instance();

    // GET the list of the desktop program's languages.
    HttpRequest::RawHttpInterceptor *requestAppLanguageList();
    // GET the desktop program's pack of one language.
    HttpRequest::RawHttpInterceptor *requestAppLanguage(const QString &languageCode, bool isPackage);

    // POST for the device pages' language list: a Bluetooth LE device by its UUID, a USB device
    // by its vendor and product id.
    HttpRequest::RawHttpInterceptor *requestLanguageList(const QString &uuid, int model);
    HttpRequest::RawHttpInterceptor *requestLanguageList(int vid, int pid, int model);

    // POST for the device pages' pack of one language, in the same two forms.
    HttpRequest::RawHttpInterceptor *requestLanguage(const QString &uuid, int model,
                                                     const QString &languageCode, bool isPackage);
    HttpRequest::RawHttpInterceptor *requestLanguage(int vid, int pid, int model, const QString &languageCode,
                                                     bool isPackage);

    // "0x" and the id in lower-case hexadecimal, at least four digits.
    static QString paddedHexId(int id);

private:
    LanguageClient();
    HttpRequest::RawHttpInterceptor *postJson(const char *pathTemplate, const QByteArray &body,
                                              const char *operation);
};
