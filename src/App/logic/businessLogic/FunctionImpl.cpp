#include "logic/businessLogic/FunctionImpl.h"

#include "device/DeviceContext.h"

FunctionImpl::FunctionImpl(QObject *parent, DeviceContext *context) : QObject(parent)
{
    setContext(context);
    if (context)
        context->functionImpl = this;
}

FunctionImpl::~FunctionImpl()
{
    if (context() && context()->functionImpl == this)
        context()->functionImpl = nullptr;
}

void FunctionImpl::handleLeftButtonScrollUp() {}

void FunctionImpl::handleLeftButtonScrollDown() {}
