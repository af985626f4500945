#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace KelvarinTest {

// One request as the server read it; the half-close is a request of its own with halfClose set.
struct FakeSpeechRequest
{
    int call = 0; // 0-based index of the call
    QByteArray bytes;
    bool halfClose = false;
};

// One call: its method and metadata as they arrived, its requests' raw bytes.
struct FakeSpeechCall
{
    QString method;
    QList<QPair<QByteArray, QByteArray>> metadata;
    QList<QByteArray> requests;
    bool halfClosed = false;
    bool cancelled = false;
    // The first value of a metadata key (lower case); empty when absent.
    QByteArray header(const QByteArray &key) const;
};

// What the server writes: a serialised message, or the call's end with a status.
struct FakeSpeechReply
{
    bool isStatus = false;
    QByteArray message;
    int code = 0; // grpc::StatusCode
    QString text;
    static FakeSpeechReply response(const QByteArray &message) { return {false, message, 0, QString()}; }
    static FakeSpeechReply status(int code, const QString &text) { return {true, QByteArray(), code, text}; }
};

// One recognition result of a scripted response.
struct FakeSpeechResult
{
    QStringList alternatives;
    bool isFinal = false;
    float stability = 0;
};

// The speech v1 streaming service on 127.0.0.1 over TLS, as a gRPC server that reads every
// request as raw bytes ("/google.cloud.speech.v1.Speech/StreamingRecognize"), plus a bare echo
// stream ("/kelvarin.test.Echo/Echo": each request written back, the call ended after the
// half-close). Its certificate is signed by a test CA made once per process; the first server
// points GRPC_DEFAULT_SSL_ROOTS_FILE_PATH at that CA (gRPC reads it once).
//
// Replies are scripted: enqueue(replies, when) sends the replies when a request matches (no
// predicate: the next request); a recognition call the script has not ended is ended with OK
// once the client half-closed and every reply is written. setFailure ends every new call at once
// with a status; setStalled makes target() name a listener that takes connections and never
// answers, so no TLS handshake completes. While held (setHeld), calls write nothing and do not
// end; what is due goes out once released.
class FakeSpeechServer
{
public:
    static const char *const kRecognizeMethod;
    static const char *const kEchoMethod;

    FakeSpeechServer();
    ~FakeSpeechServer();
    FakeSpeechServer(const FakeSpeechServer &) = delete;
    FakeSpeechServer &operator=(const FakeSpeechServer &) = delete;

    // Listens on a free port of 127.0.0.1; false when the certificates or the server fail.
    // Untrusted: with a self-signed certificate of the same address instead of the CA's.
    bool start(bool trusted = true);
    quint16 port() const;
    // "127.0.0.1:<port>" (the stall listener's port while stalled).
    QString target() const;
    void setFailure(int code, const QString &text);
    void setStalled(bool stalled);
    void setHeld(bool held);

    void enqueue(const QList<FakeSpeechReply> &replies,
                 std::function<bool(const FakeSpeechRequest &)> when = nullptr);

    QList<FakeSpeechCall> calls() const;
    int callCount() const;
    // Requests of one call; empty when there is no such call.
    QList<QByteArray> requests(int call) const;

    // A serialised response with these results in order.
    static QByteArray response(const QList<FakeSpeechResult> &results);
    // The test CA's certificate file (made on first use); empty on failure.
    static QString caFile();

    // A service-account key document with a fresh RSA key: its JSON text, the public key's PEM
    // file in the folder and its client_email.
    static bool makeServiceAccount(const QString &folder, QByteArray *keyJson, QString *publicKeyFile,
                                   QString *clientEmail);
    // Whether `openssl dgst -sha256 -verify` accepts the JWT's RS256 signature with the key.
    static bool verifyJwt(const QByteArray &jwt, const QString &publicKeyFile);
    // The JSON object of a JWT's payload (the middle part).
    static QByteArray jwtPayload(const QByteArray &jwt);

    class Impl;

private:
    std::unique_ptr<Impl> d;
};

} // namespace KelvarinTest
