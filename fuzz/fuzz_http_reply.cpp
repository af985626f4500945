// A server reply body through the reply parser and every interceptor kind.
#include "FuzzSupport.h"
#include "device/ProductInfo.h"
#include "orm/http/HttpHelper.h"
#include "orm/http/HttpInterceptor.h"

using namespace HttpRequest;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    KelvarinFuzz::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = KelvarinFuzz::bytes(data, size);
    const QString body = QString::fromUtf8(bytes);
    HttpHelper *helper = HttpHelper::instance();
    {
        DefaultHttpInterceptor interceptor(nullptr, helper);
        interceptor.requestUrl = QStringLiteral("https://api.example.invalid/v1/reply?token=t");
        interceptor.requestDump = QStringLiteral("POST /v1/reply");
        Response reply = helper->parseReply(&interceptor, bytes);
        helper->translateErrorMessage(&interceptor, reply);
        interceptor.onSuccess({}, body);
        interceptor.onFail(body, 500);
        interceptor.onComplete();
    }
    {
        RawHttpInterceptor interceptor(nullptr, helper);
        interceptor.onSuccess({{QStringLiteral("Content-Type"), QStringLiteral("application/json")}}, body);
        interceptor.onFail(body, 404);
    }
    {
        DataInterceptor<KeyboardFunction> interceptor(nullptr, helper);
        interceptor.onSuccess({}, body);
        interceptor.onFail(body, 0);
    }
    {
        ArrayInterceptor<KeyboardFunction> interceptor(nullptr, helper);
        interceptor.onSuccess({}, body);
    }
    return 0;
}
