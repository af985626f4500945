// Latency of the Google recogniser's last step: from stop() (the half-close of a connected call)
// to the final result at the callback, through the fake speech service, against a bare echo
// stream on the same gRPC server (one message written, its echo read), read in line right after
// the write and read on a thread of its own blocked in Read. Prints both ratios.
// Usage: bench_google_asr [rounds]   (default: 50)
#include "BenchRow.h"
#include "FakeSpeechServer.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "logic/businessLogic/AsrEngine/GoogleEngine.h"
#include "util/AppHelper.h"

#include <grpcpp/grpcpp.h>
#include <grpcpp/support/sync_stream.h>

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSettings>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

using namespace KelvarinTest;

namespace {

class Signal : public IAsrCallback
{
public:
    explicit Signal(std::function<void(const AsrResult &)> f) : m_f(std::move(f)) {}
    void onAsrResult(IAsrEngine *, const AsrResult &r) override { m_f(r); }

private:
    std::function<void(const AsrResult &)> m_f;
};

bool waitFor(const std::function<bool()> &done, int timeoutMs = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return done();
}

double bareEcho(FakeSpeechServer &server, int rounds)
{
    auto channel = grpc::CreateChannel(server.target().toStdString(),
                                       grpc::SslCredentials(grpc::SslCredentialsOptions()));
    const grpc::internal::RpcMethod method(FakeSpeechServer::kEchoMethod,
                                           grpc::internal::RpcMethod::BIDI_STREAMING);
    grpc::ClientContext context;
    std::unique_ptr<grpc::ClientReaderWriter<grpc::ByteBuffer, grpc::ByteBuffer>> stream(
        grpc::internal::ClientReaderWriterFactory<grpc::ByteBuffer, grpc::ByteBuffer>::Create(
            channel.get(), method, &context));
    const QByteArray payload = FakeSpeechServer::response({{{QStringLiteral("final text")}, true, 0}});
    qint64 total = 0;
    for (int i = 0; i < rounds; ++i) {
        grpc::Slice slice(payload.constData(), size_t(payload.size()));
        grpc::ByteBuffer out(&slice, 1);
        grpc::ByteBuffer in;
        QElapsedTimer t;
        t.start();
        if (!stream->Write(out) || !stream->Read(&in))
            return -1;
        total += t.nsecsElapsed();
    }
    stream->WritesDone();
    stream->Finish();
    return double(total) / rounds / 1000.0;
}

// The same echo with the answers read on a thread of their own, blocked in Read while the
// caller writes, as the engine reads its answers.
double threadedEcho(FakeSpeechServer &server, int rounds)
{
    auto channel = grpc::CreateChannel(server.target().toStdString(),
                                       grpc::SslCredentials(grpc::SslCredentialsOptions()));
    const grpc::internal::RpcMethod method(FakeSpeechServer::kEchoMethod,
                                           grpc::internal::RpcMethod::BIDI_STREAMING);
    grpc::ClientContext context;
    std::unique_ptr<grpc::ClientReaderWriter<grpc::ByteBuffer, grpc::ByteBuffer>> stream(
        grpc::internal::ClientReaderWriterFactory<grpc::ByteBuffer, grpc::ByteBuffer>::Create(
            channel.get(), method, &context));
    const QByteArray payload = FakeSpeechServer::response({{{QStringLiteral("final text")}, true, 0}});
    std::atomic<int> answers{0};
    std::thread reader([&] {
        grpc::ByteBuffer in;
        while (stream->Read(&in))
            ++answers;
    });
    qint64 total = 0;
    bool ok = true;
    for (int i = 0; i < rounds && ok; ++i) {
        grpc::Slice slice(payload.constData(), size_t(payload.size()));
        grpc::ByteBuffer out(&slice, 1);
        QElapsedTimer t;
        t.start();
        ok = stream->Write(out);
        while (ok && answers.load() <= i) {
            if (t.elapsed() > 10000)
                ok = false;
        }
        total += t.nsecsElapsed();
    }
    stream->WritesDone();
    reader.join();
    stream->Finish();
    return ok ? double(total) / rounds / 1000.0 : -1;
}

double engineRound(FakeSpeechServer &server, const QByteArray &keyJson, int rounds)
{
    QSettings file(AppHelper::GetAppDataPath() + QStringLiteral("/config/engine_defaults.ini"),
                   QSettings::IniFormat);
    file.setValue(QStringLiteral("Engines/GoogleSpeechEndpoint"), server.target());
    file.sync();
    GoogleEngine engine(QString(), QString::fromUtf8(keyJson));
    std::atomic<int> results{0};
    engine.setCallback(new Signal([&results](const AsrResult &r) {
        if (r.isCorrectFinish)
            ++results;
    }));
    const QByteArray final = FakeSpeechServer::response({{{QStringLiteral("final text")}, true, 0}});
    const QByteArray pcm(1280, '\0');
    qint64 total = 0;
    const int firstCall = server.callCount(); // the echo stream's calls come first
    for (int i = 0; i < rounds; ++i) {
        const int call = firstCall + i;
        server.enqueue({FakeSpeechReply::response(final)},
                       [](const FakeSpeechRequest &r) { return r.halfClose; });
        engine.start();
        if (!waitFor([&] {
                return server.requests(call).size() == 1 &&
                       engine.connectionState() == GoogleEngine::kConnected;
            }))
            return -1;
        engine.writeAudio(pcm);
        if (!waitFor([&] { return server.requests(call).size() == 2; }))
            return -1;
        QElapsedTimer t;
        t.start();
        engine.stop();
        while (results.load() <= i) {
            if (t.elapsed() > 10000)
                return -1;
        }
        total += t.nsecsElapsed();
    }
    return double(total) / rounds / 1000.0;
}

} // namespace

int main(int argc, char *argv[])
{
    KelvarinTest::isolateUserFolders();
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 50;
    IAsrEngine::registerMetaTypes();
    QDir().mkpath(AppHelper::GetAppDataPath() + QStringLiteral("/config"));
    Configurations::get()->load();
    QTemporaryDir dir;
    QByteArray keyJson;
    QString publicKey;
    QString email;
    FakeSpeechServer server;
    if (!server.start() || !FakeSpeechServer::makeServiceAccount(dir.path(), &keyJson, &publicKey, &email)) {
        std::fprintf(stderr, "the fake speech service did not start\n");
        return 1;
    }
    const double inLine = bareEcho(server, rounds);
    const double echo = threadedEcho(server, rounds);
    const double engine = engineRound(server, keyJson, rounds);
    if (inLine <= 0 || echo <= 0 || engine <= 0) {
        std::fprintf(stderr, "a round did not complete\n");
        return 1;
    }
    std::printf("bare echo stream round trip:      %9.1f us read in line, %.1f us read on a thread\n", inLine,
                echo);
    std::printf("GoogleEngine half-close to final: %9.1f us\n", engine);
    std::printf("ratio engine / echo on a thread:  %9.2f\n", engine / echo);
    std::printf("ratio engine / echo in line:      %9.2f\n", engine / inLine);
    benchRow("GoogleEngine half-close -> final vs gRPC echo on a thread", engine, echo, "us", Better::Lower);
    benchRow("GoogleEngine half-close -> final vs gRPC echo read in line", engine, inLine, "us",
             Better::Lower);
    return 0;
}
