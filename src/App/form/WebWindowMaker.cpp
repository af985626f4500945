#include "form/WebWindowMaker.h"

namespace WebWindowMakerImpl {

WebWindowMaker::Maker &maker()
{
    static WebWindowMaker::Maker instance;
    return instance;
}

} // namespace WebWindowMakerImpl

void WebWindowMaker::install(Maker function)
{
    WebWindowMakerImpl::maker() = std::move(function);
}

bool WebWindowMaker::isInstalled()
{
    return bool(WebWindowMakerImpl::maker());
}

QWidget *WebWindowMaker::make(const QString &address, const QString &mark, DeviceContext *context)
{
    return WebWindowMakerImpl::maker() ? WebWindowMakerImpl::maker()(address, mark, context) : nullptr;
}
