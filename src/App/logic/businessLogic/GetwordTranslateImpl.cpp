#include "logic/businessLogic/GetwordTranslateImpl.h"

GetwordTranslateImpl *GetwordTranslateImpl::getInstance()
{
    static GetwordTranslateImpl *const instance = new GetwordTranslateImpl();
    return instance;
}

void GetwordTranslateImpl::stop()
{
    if (!m_running)
        return;
    m_running = false;
}
