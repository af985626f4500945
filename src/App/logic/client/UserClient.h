#pragma once

#include "orm/client/BaseClient.h"

#include <QString>

class AudioRecordVO;
class UserVO;

namespace HttpRequest {
template <class T> class DataInterceptor;
template <class T> class ArrayInterceptor;
} // namespace HttpRequest

// The client of the account and recording-share requests: verification codes, logins,
// registration, password resets, recording records and the client's IP location. Every
// operation sends one asynchronous request and returns its interceptor at once, for the caller to
// attach its callbacks to; null means nothing was sent. No request carries an Authorization
// header.
//
// The account requests go to a base of their own (accountBaseUrl(), fixed when the client is
// made); the IP location goes to the configured API base, read at each call.
class UserClient : public BaseClient
{
public:
    static UserClient *instance();

    explicit UserClient(const QString &baseUrl);

    // The scheme of "/Setting/ApiScheme" (https unless a local test server is configured) and
    // the host of "/Setting/AccountServer" (the installation's when empty), then "/api/".
    static QString accountBaseUrl();
    // The upgrade check's and the partner image upload's address: the same scheme, the host of
    // "/Setting/UpgradeCheckServer" or "/Setting/ImageUploadServer", then the path.
    static QString upgradeCheckUrl();
    static QString imageUploadUrl();

    // The message of a failed code request: code 1 tells whether the account is already
    // registered (forRegistration) or not yet; every other code "错误".
    static QString verifyCodeErrorText(bool forRegistration, int code);
    // The message of a failed login by its code (1, 2, 3; anything else the general text).
    static QString loginErrorText(int code);

    // POST "getLoginVerifyCode.json" as a form: "mark" "update" for a login (not for a
    // registration), "phone", "country" "86".
    HttpRequest::DefaultHttpInterceptor *getLoginVerifyCode(const QString &phone, bool forRegistration);
    // POST "mailVerifyCode" as a form: "account".
    HttpRequest::DefaultHttpInterceptor *mailVerifyCode(const QString &account);
    // POST "recordLogin.json" as a form: "password" and "code" when not empty, then "name".
    HttpRequest::DataInterceptor<UserVO> *recordLogin(const QString &account, const QString &password,
                                                      const QString &code);
    // POST "registerAndModifyPwd" as a form: "account" and "phone" when not empty, then "code",
    // "password", "mark".
    HttpRequest::DataInterceptor<UserVO> *registerAndModifyPwd(const QString &account, const QString &phone,
                                                               const QString &code, const QString &password,
                                                               const QString &mark);
    // POST "mailForgetPwd" as a form: "account", "code", "password".
    HttpRequest::DataInterceptor<UserVO> *mailForgetPwd(const QString &account, const QString &code,
                                                        const QString &password);
    // GET "api-product/ipBlack/getClientIpAddress" on the configured API base: the answer's msg
    // is the location text, its data the client's IP.
    HttpRequest::DefaultHttpInterceptor *getClientIpAddress();
    // POST "editiorSaveRecord": every field of the record, as one JSON object of texts. Null for
    // a null record.
    HttpRequest::DataInterceptor<AudioRecordVO> *saveRecord(const AudioRecordVO *record);

    // Requests nothing in the program calls.
    HttpRequest::DefaultHttpInterceptor *getUserInfo(const QString &userid);
    HttpRequest::DefaultHttpInterceptor *deleteRecord(qint64 id);
    HttpRequest::DefaultHttpInterceptor *deleteRecord(const QString &id);
    HttpRequest::DefaultHttpInterceptor *generateRecordShareKey(qint64 id);
    HttpRequest::ArrayInterceptor<AudioRecordVO> *getRecords(const QString &userid);
    HttpRequest::RawHttpInterceptor *checkVersion(const QString &appVersion);
    // A multipart upload of the file.
    HttpRequest::RawHttpInterceptor *uploadImage(const QString &path);

private:
    template <class T> HttpRequest::DataInterceptor<T> *dataInterceptor(HttpClient *client) const;
};
