#include "systems/IWordCapture.h"
#include "systems/x11/X11WordCapture.h"

#include <QMutex>
#include <QMutexLocker>

namespace WordCaptureMaker {
QMutex s_makerMutex;
IWordCapture::Maker s_maker;
} // namespace WordCaptureMaker

std::unique_ptr<IWordCapture> IWordCapture::load()
{
    Maker maker;
    {
        QMutexLocker lock(&WordCaptureMaker::s_makerMutex);
        maker = WordCaptureMaker::s_maker;
    }
    if (maker)
        return maker();
    return X11WordCapture::create();
}

void IWordCapture::setMaker(Maker maker)
{
    QMutexLocker lock(&WordCaptureMaker::s_makerMutex);
    WordCaptureMaker::s_maker = std::move(maker);
}
