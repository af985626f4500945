#include "form/WebWindowMaker.h"

namespace WebWindowMakerImpl {

struct Installed
{
    WebWindowMaker::Maker maker;
    WebWindowMaker::Navigator navigator;
    WebWindowMaker::Titler titler;
};

Installed &installed()
{
    static Installed instance;
    return instance;
}

} // namespace WebWindowMakerImpl

void WebWindowMaker::install(Maker maker, Navigator navigator, Titler titler)
{
    WebWindowMakerImpl::installed() = {std::move(maker), std::move(navigator), std::move(titler)};
}

bool WebWindowMaker::isInstalled()
{
    return bool(WebWindowMakerImpl::installed().maker);
}

QWidget *WebWindowMaker::make(const QString &address, const QString &mark, DeviceContext *context)
{
    const Maker &maker = WebWindowMakerImpl::installed().maker;
    return maker ? maker(address, mark, context) : nullptr;
}

bool WebWindowMaker::navigateToUrl(QWidget *window, const QString &address)
{
    const Navigator &navigator = WebWindowMakerImpl::installed().navigator;
    if (!navigator || !window)
        return false;
    navigator(window, address);
    return true;
}

bool WebWindowMaker::setTitle(QWidget *window, const QString &title)
{
    const Titler &titler = WebWindowMakerImpl::installed().titler;
    if (!titler || !window)
        return false;
    titler(window, title);
    return true;
}
