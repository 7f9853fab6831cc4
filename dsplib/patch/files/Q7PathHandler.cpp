/*
 * Makes path handlers through a process-wide factory held in an atomic pointer. The default
 * handler leaves paths alone and forwards opening to the library's file opener, so replacing that
 * opener also affects content opened here.
 */
#include "dsplib/patch/files/Q7PathHandler.h"

#include <atomic>

namespace Fenn::Q7M {

namespace {

std::unique_ptr<Q7PathHandler> makeDefaultPathHandler(Q7ContentManager*)
{
    return std::make_unique<DefaultQ7PathHandler>();
}

std::atomic<Q7PathHandlerFactory> pathHandlerFactory{&makeDefaultPathHandler};

} // namespace

std::int32_t DefaultQ7PathHandler::rewritePath(char*, std::int32_t)
{
    return 0;
}

std::unique_ptr<Q7File> DefaultQ7PathHandler::openFile(const char* path)
{
    // The qualified name is needed: plain openFile would find this member and call itself.
    return Fenn::Q7M::openFile(path, false);
}

const char* DefaultQ7PathHandler::getVariable(const char*)
{
    return nullptr;
}

std::unique_ptr<Q7PathHandler> createPathHandler(Q7ContentManager* owner)
{
    return pathHandlerFactory.load(std::memory_order_acquire)(owner);
}

void setPathHandlerFactory(Q7PathHandlerFactory factory) noexcept
{
    // Storing the default in place of null lets createPathHandler call the pointer without a
    // check.
    pathHandlerFactory.store(factory ? factory : &makeDefaultPathHandler, std::memory_order_release);
}

} // namespace Fenn::Q7M
