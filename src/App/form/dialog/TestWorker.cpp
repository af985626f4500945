#include "form/dialog/TestWorker.h"

#include "ProgramThread.h"
#include "QsLog.h"
#include "config/Configurations.h"
#include "config/EngineDefaults.h"
#include "logic/businessLogic/AsrEngine/GoogleEngine.h"

#include "cloud_speech.grpc.pb.h"
#include "cloud_speech.pb.h"

#include <grpcpp/grpcpp.h>

#include <chrono>
#include <exception>

namespace speech = google::cloud::speech::v1;

std::atomic<int> TestWorker::s_live{0};

TestWorker::TestWorker(QObject *parent)
    : QObject(parent), m_credentialsJson(EngineDefaults().googleServiceAccountKey()),
      m_timeoutMs(Configurations::get()->snapshot().asrConnectTimeoutMs)
{
    ++s_live;
}

TestWorker::~TestWorker()
{
    --s_live;
}

void TestWorker::doWork()
{
    ProgramThread::giveSignalStack();
    const QString failure = QStringLiteral("Recognize stream finished with an error: ");
    try {
        QString error;
        const std::shared_ptr<grpc::Channel> channel =
            GoogleEngine::makeChannel(GoogleEngine::endpointSetting(), m_credentialsJson, &error);
        if (!channel) {
            emit log(failure + error + QLatin1Char('\n'));
        } else {
            std::unique_ptr<speech::Speech::Stub> stub = speech::Speech::NewStub(channel);
            speech::StreamingRecognizeRequest request;
            const QByteArray config = GoogleEngine::configRequest(QStringLiteral("en-US"), true);
            request.ParseFromArray(config.constData(), config.size());
            grpc::ClientContext context;
            // One bound for the channel's connection and the whole call.
            context.set_deadline(std::chrono::system_clock::now() + std::chrono::milliseconds(m_timeoutMs));
            auto stream = stub->StreamingRecognize(&context);
            if (stream->Write(request))
                stream->WritesDone();
            speech::StreamingRecognizeResponse response;
            while (stream->Read(&response)) {
            }
            const grpc::Status status = stream->Finish();
            if (status.ok())
                emit log(QStringLiteral("Google ASR connect success!\n"));
            else
                emit log(failure + QString::fromStdString(status.error_message()) + QLatin1Char('\n'));
        }
    } catch (const std::exception &e) {
        emit log(QStringLiteral("Standard C++ exception thrown: ") + QString::fromLocal8Bit(e.what()) +
                 QLatin1Char('\n'));
    }
    emit finished();
}
