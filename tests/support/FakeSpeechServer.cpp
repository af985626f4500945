#include "FakeSpeechServer.h"

#include "cloud_speech.pb.h"

#include <grpcpp/generic/async_generic_service.h>
#include <grpcpp/grpcpp.h>
#include <grpcpp/security/server_credentials.h>
#include <grpcpp/support/byte_buffer.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <set>

namespace KelvarinTest {

const char *const FakeSpeechServer::kRecognizeMethod = "/google.cloud.speech.v1.Speech/StreamingRecognize";
const char *const FakeSpeechServer::kEchoMethod = "/kelvarin.test.Echo/Echo";

namespace {

bool runOpenssl(const QStringList &arguments, const QByteArray &input = QByteArray(),
                QByteArray *output = nullptr)
{
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"), arguments);
    if (!openssl.waitForStarted(30000))
        return false;
    openssl.write(input);
    openssl.closeWriteChannel();
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit) {
        qWarning() << "openssl did not finish:" << arguments;
        return false;
    }
    if (output)
        *output = openssl.readAllStandardOutput();
    if (openssl.exitCode() != 0) {
        qWarning() << "openssl failed:" << arguments << openssl.readAllStandardError();
        return false;
    }
    return true;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The process's test CA and the server certificate it signed (IP 127.0.0.1, localhost).
struct Certificates
{
    QTemporaryDir dir;
    bool ok = false;
    QString caFile;
    QByteArray serverCert;
    QByteArray serverKey;
    QByteArray untrustedCert;
    QByteArray untrustedKey;

    Certificates()
    {
        if (!dir.isValid())
            return;
        const QString d = dir.path() + QLatin1Char('/');
        caFile = d + QStringLiteral("ca.pem");
        QFile ext(d + QStringLiteral("server.ext"));
        if (!ext.open(QIODevice::WriteOnly))
            return;
        ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n");
        ext.close();
        ok = runOpenssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                         QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                         QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=Kelvarin Test CA"),
                         QStringLiteral("-keyout"), d + QStringLiteral("ca.key"), QStringLiteral("-out"),
                         caFile}) &&
             runOpenssl({QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                         QStringLiteral("-nodes"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                         QStringLiteral("-keyout"), d + QStringLiteral("server.key"), QStringLiteral("-out"),
                         d + QStringLiteral("server.csr")}) &&
             runOpenssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                         d + QStringLiteral("server.csr"), QStringLiteral("-CA"), caFile,
                         QStringLiteral("-CAkey"), d + QStringLiteral("ca.key"),
                         QStringLiteral("-CAcreateserial"), QStringLiteral("-days"), QStringLiteral("2"),
                         QStringLiteral("-extfile"), d + QStringLiteral("server.ext"), QStringLiteral("-out"),
                         d + QStringLiteral("server.pem")});
        // A certificate for the same address that no trusted CA signed.
        ok = ok && runOpenssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                               QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                               QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                               QStringLiteral("-addext"),
                               QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost"),
                               QStringLiteral("-keyout"), d + QStringLiteral("untrusted.key"),
                               QStringLiteral("-out"), d + QStringLiteral("untrusted.pem")});
        untrustedCert = readAll(d + QStringLiteral("untrusted.pem"));
        untrustedKey = readAll(d + QStringLiteral("untrusted.key"));
        serverCert = readAll(d + QStringLiteral("server.pem"));
        serverKey = readAll(d + QStringLiteral("server.key"));
        ok = ok && !serverCert.isEmpty() && !serverKey.isEmpty();
    }
};

Certificates &certificates()
{
    static Certificates c;
    return c;
}

QByteArray bytesOf(const grpc::ByteBuffer &buffer)
{
    std::vector<grpc::Slice> slices;
    QByteArray bytes;
    if (!buffer.Dump(&slices).ok())
        return bytes;
    for (const grpc::Slice &slice : slices)
        bytes.append(reinterpret_cast<const char *>(slice.begin()), int(slice.size()));
    return bytes;
}

grpc::ByteBuffer bufferOf(const QByteArray &bytes)
{
    grpc::Slice slice(bytes.constData(), size_t(bytes.size()));
    return grpc::ByteBuffer(&slice, 1);
}

} // namespace

struct ScriptEntry
{
    QList<FakeSpeechReply> replies;
    std::function<bool(const FakeSpeechRequest &)> when;
};

class FakeSpeechServer::Impl : public grpc::CallbackGenericService
{
public:
    class Reactor;

    grpc::ServerGenericBidiReactor *CreateReactor(grpc::GenericCallbackServerContext *context) override;

    // Replies for the request, taken from the head of the script.
    QList<FakeSpeechReply> repliesFor(const FakeSpeechRequest &request)
    {
        QList<FakeSpeechReply> replies;
        QMutexLocker lock(&mutex);
        while (!script.empty() && (!script.front().when || script.front().when(request))) {
            replies += script.front().replies;
            script.pop_front();
        }
        return replies;
    }

    mutable QMutex mutex;
    QList<FakeSpeechCall> calls;
    std::deque<ScriptEntry> script;
    bool failing = false;
    std::atomic<bool> held{false};
    int failCode = 0;
    QString failText;
    std::set<Reactor *> live;

    std::unique_ptr<grpc::Server> server;
    int port = 0;
    int stallSocket = -1;
    quint16 stallPort = 0;
    bool stalled = false;
};

class FakeSpeechServer::Impl::Reactor : public grpc::ServerGenericBidiReactor
{
public:
    Reactor(Impl *server, grpc::GenericCallbackServerContext *context) : m_server(server), m_context(context)
    {
        FakeSpeechCall call;
        call.method = QString::fromStdString(context->method());
        for (const auto &entry : context->client_metadata())
            call.metadata.append({QByteArray(entry.first.data(), int(entry.first.size())),
                                  QByteArray(entry.second.data(), int(entry.second.size()))});
        m_echo = context->method() == kEchoMethod;
        bool known = m_echo || context->method() == kRecognizeMethod;
        bool failing = false;
        grpc::Status failure;
        {
            QMutexLocker lock(&m_server->mutex);
            m_index = m_server->calls.size();
            m_server->calls.append(call);
            m_server->live.insert(this);
            if (m_server->failing && !m_echo) {
                failing = true;
                failure =
                    grpc::Status(grpc::StatusCode(m_server->failCode), m_server->failText.toStdString());
            }
        }
        if (!known) {
            Finish(grpc::Status(grpc::StatusCode::UNIMPLEMENTED, "unknown method"));
            return;
        }
        if (failing) {
            Finish(failure);
            return;
        }
        StartRead(&m_in);
    }

    void OnReadDone(bool ok) override
    {
        FakeSpeechRequest request;
        request.call = m_index;
        if (ok) {
            request.bytes = bytesOf(m_in);
            QMutexLocker lock(&m_server->mutex);
            m_server->calls[m_index].requests.append(request.bytes);
        } else if (m_context->IsCancelled()) {
            // The read failed because the client cancelled, not because it half-closed.
            QMutexLocker lock(&m_server->mutex);
            m_server->calls[m_index].cancelled = true;
        } else {
            request.halfClose = true;
            QMutexLocker lock(&m_server->mutex);
            m_server->calls[m_index].halfClosed = true;
        }
        QList<FakeSpeechReply> replies;
        bool readMore = false;
        if (m_echo) {
            if (ok)
                replies.append(FakeSpeechReply::response(request.bytes));
        } else {
            replies = m_server->repliesFor(request);
        }
        {
            QMutexLocker lock(&m_mutex);
            for (const FakeSpeechReply &reply : replies) {
                if (m_finishing)
                    break;
                if (reply.isStatus) {
                    m_finishing = true;
                    m_status = grpc::Status(grpc::StatusCode(reply.code), reply.text.toStdString());
                } else {
                    m_out.push_back(reply.message);
                }
            }
            if (!ok && !m_finishing) {
                m_finishing = true;
                m_status = grpc::Status::OK;
            }
            readMore = ok && !m_finishing;
        }
        if (readMore)
            StartRead(&m_in);
        pump();
    }

    void OnWriteDone(bool ok) override
    {
        {
            QMutexLocker lock(&m_mutex);
            m_writing = false;
            if (!ok) {
                m_out.clear();
                m_finishing = true;
            }
        }
        pump();
    }

    void OnCancel() override
    {
        QMutexLocker lock(&m_server->mutex);
        m_server->calls[m_index].cancelled = true;
    }

    void OnDone() override
    {
        {
            QMutexLocker lock(&m_server->mutex);
            // A cancel that arrives while a failed read already finished the call is never
            // reported to OnCancel; the context still knows.
            if (m_context->IsCancelled())
                m_server->calls[m_index].cancelled = true;
            m_server->live.erase(this);
            // A release pumping this call deletes it.
            if (pins > 0) {
                done = true;
                return;
            }
        }
        delete this;
    }

    // Starts the next write, or the end once everything is written; the library's calls are
    // made outside the lock.
    void pump()
    {
        bool write = false;
        bool finish = false;
        grpc::Status status;
        {
            QMutexLocker lock(&m_mutex);
            if (m_writing || m_finished || m_server->held.load())
                return;
            if (!m_out.empty()) {
                m_buffer = bufferOf(m_out.front());
                m_out.pop_front();
                m_writing = write = true;
            } else if (m_finishing) {
                m_finished = finish = true;
                status = m_status;
            }
        }
        if (write)
            StartWrite(&m_buffer);
        else if (finish)
            Finish(status);
    }

private:
    Impl *m_server;
    grpc::GenericCallbackServerContext *m_context;
    int m_index = 0;
    bool m_echo = false;
    grpc::ByteBuffer m_in;
    grpc::ByteBuffer m_buffer;
    QMutex m_mutex;
    std::deque<QByteArray> m_out;
    bool m_writing = false;
    bool m_finishing = false;
    bool m_finished = false;
    grpc::Status m_status;

public:
    int pins = 0;      // Impl::mutex: releases pumping this call
    bool done = false; // Impl::mutex: ended while pinned
};

grpc::ServerGenericBidiReactor *
FakeSpeechServer::Impl::CreateReactor(grpc::GenericCallbackServerContext *context)
{
    return new Reactor(this, context);
}

QByteArray FakeSpeechCall::header(const QByteArray &key) const
{
    for (const auto &entry : metadata) {
        if (entry.first == key)
            return entry.second;
    }
    return QByteArray();
}

FakeSpeechServer::FakeSpeechServer() : d(std::make_unique<Impl>()) {}

FakeSpeechServer::~FakeSpeechServer()
{
    if (d->server) {
        // Ends the calls still open at once.
        d->server->Shutdown(std::chrono::system_clock::now());
        d->server->Wait();
    }
    if (d->stallSocket >= 0)
        ::close(d->stallSocket);
}

QString FakeSpeechServer::caFile()
{
    Certificates &c = certificates();
    return c.ok ? c.caFile : QString();
}

bool FakeSpeechServer::start(bool trusted)
{
    Certificates &c = certificates();
    if (!c.ok)
        return false;
    // Read once by gRPC, when its first TLS channel is made.
    if (qgetenv("GRPC_DEFAULT_SSL_ROOTS_FILE_PATH") != c.caFile.toLocal8Bit())
        qputenv("GRPC_DEFAULT_SSL_ROOTS_FILE_PATH", c.caFile.toLocal8Bit());
    grpc::SslServerCredentialsOptions options;
    if (trusted)
        options.pem_key_cert_pairs.push_back({c.serverKey.toStdString(), c.serverCert.toStdString()});
    else
        options.pem_key_cert_pairs.push_back({c.untrustedKey.toStdString(), c.untrustedCert.toStdString()});
    grpc::ServerBuilder builder;
    builder.AddListeningPort("127.0.0.1:0", grpc::SslServerCredentials(options), &d->port);
    builder.RegisterCallbackGenericService(d.get());
    d->server = builder.BuildAndStart();
    if (!d->server || d->port <= 0)
        return false;

    d->stallSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (d->stallSocket < 0 ||
        ::bind(d->stallSocket, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 ||
        ::listen(d->stallSocket, 16) != 0 ||
        ::getsockname(d->stallSocket, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return false;
    d->stallPort = ntohs(address.sin_port);
    return true;
}

quint16 FakeSpeechServer::port() const
{
    return quint16(d->port);
}

QString FakeSpeechServer::target() const
{
    QMutexLocker lock(&d->mutex);
    return QStringLiteral("127.0.0.1:%1").arg(d->stalled ? d->stallPort : d->port);
}

void FakeSpeechServer::setFailure(int code, const QString &text)
{
    QMutexLocker lock(&d->mutex);
    d->failing = code != 0;
    d->failCode = code;
    d->failText = text;
}

void FakeSpeechServer::setStalled(bool stalled)
{
    QMutexLocker lock(&d->mutex);
    d->stalled = stalled;
}

void FakeSpeechServer::setHeld(bool held)
{
    std::vector<Impl::Reactor *> calls;
    {
        QMutexLocker lock(&d->mutex);
        d->held.store(held);
        if (held)
            return;
        for (Impl::Reactor *call : d->live) {
            ++call->pins;
            calls.push_back(call);
        }
    }
    for (Impl::Reactor *call : calls)
        call->pump();
    QMutexLocker lock(&d->mutex);
    for (Impl::Reactor *call : calls) {
        if (--call->pins == 0 && call->done)
            delete call;
    }
}

void FakeSpeechServer::enqueue(const QList<FakeSpeechReply> &replies,
                               std::function<bool(const FakeSpeechRequest &)> when)
{
    QMutexLocker lock(&d->mutex);
    d->script.push_back({replies, std::move(when)});
}

QList<FakeSpeechCall> FakeSpeechServer::calls() const
{
    QMutexLocker lock(&d->mutex);
    return d->calls;
}

int FakeSpeechServer::callCount() const
{
    QMutexLocker lock(&d->mutex);
    return d->calls.size();
}

QList<QByteArray> FakeSpeechServer::requests(int call) const
{
    QMutexLocker lock(&d->mutex);
    return call >= 0 && call < d->calls.size() ? d->calls.at(call).requests : QList<QByteArray>();
}

QByteArray FakeSpeechServer::response(const QList<FakeSpeechResult> &results)
{
    google::cloud::speech::v1::StreamingRecognizeResponse response;
    for (const FakeSpeechResult &r : results) {
        auto *result = response.add_results();
        result->set_is_final(r.isFinal);
        result->set_stability(r.stability);
        for (const QString &text : r.alternatives)
            result->add_alternatives()->set_transcript(text.toStdString());
    }
    return QByteArray::fromStdString(response.SerializeAsString());
}

bool FakeSpeechServer::makeServiceAccount(const QString &folder, QByteArray *keyJson, QString *publicKeyFile,
                                          QString *clientEmail)
{
    const QString keyFile = QDir(folder).filePath(QStringLiteral("service-account.key"));
    *publicKeyFile = QDir(folder).filePath(QStringLiteral("service-account.pub"));
    if (!runOpenssl({QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("RSA"),
                     QStringLiteral("-pkeyopt"), QStringLiteral("rsa_keygen_bits:2048"),
                     QStringLiteral("-out"), keyFile}) ||
        !runOpenssl({QStringLiteral("pkey"), QStringLiteral("-in"), keyFile, QStringLiteral("-pubout"),
                     QStringLiteral("-out"), *publicKeyFile}))
        return false;
    *clientEmail = QStringLiteral("recogniser@kelvarin-test.iam.gserviceaccount.com");
    const QJsonObject key{
        {QStringLiteral("type"), QStringLiteral("service_account")},
        {QStringLiteral("project_id"), QStringLiteral("kelvarin-test")},
        {QStringLiteral("private_key_id"), QStringLiteral("5e1f0c9a7b3d2e4f6a8b0c1d2e3f4a5b6c7d8e9f")},
        {QStringLiteral("private_key"), QString::fromLatin1(readAll(keyFile))},
        {QStringLiteral("client_email"), *clientEmail},
        {QStringLiteral("client_id"), QStringLiteral("104729000000000000001")},
        {QStringLiteral("token_uri"), QStringLiteral("https://oauth2.googleapis.com/token")}};
    *keyJson = QJsonDocument(key).toJson();
    return !readAll(keyFile).isEmpty();
}

QByteArray FakeSpeechServer::jwtPayload(const QByteArray &jwt)
{
    return QByteArray::fromBase64(jwt.split('.').value(1),
                                  QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

bool FakeSpeechServer::verifyJwt(const QByteArray &jwt, const QString &publicKeyFile)
{
    const QList<QByteArray> parts = jwt.split('.');
    if (parts.size() != 3)
        return false;
    QTemporaryDir dir;
    const QString signatureFile = dir.filePath(QStringLiteral("signature"));
    QFile signature(signatureFile);
    if (!signature.open(QIODevice::WriteOnly))
        return false;
    signature.write(
        QByteArray::fromBase64(parts.at(2), QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    signature.close();
    QByteArray output;
    return runOpenssl({QStringLiteral("dgst"), QStringLiteral("-sha256"), QStringLiteral("-verify"),
                       publicKeyFile, QStringLiteral("-signature"), signatureFile},
                      parts.at(0) + '.' + parts.at(1), &output) &&
           output.trimmed() == "Verified OK";
}

} // namespace KelvarinTest
