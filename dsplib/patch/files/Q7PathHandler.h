#pragma once

#include <cstdint>
#include <memory>

#include "dsplib/patch/files/Q7File.h"

namespace Fenn::Q7M {

class Q7ContentManager;

/**
    How a content manager reaches its files: it opens content files, may rewrite
    absolute paths (a host that moves content) and answers path variables ("%Session":
    the folder rendered samples are written to). Called on the manager's thread.
*/
class Q7PathHandler
{
public:
    virtual ~Q7PathHandler() = default;

    /** Rewrites the terminated path in a buffer of capacity bytes in place. */
    virtual std::int32_t rewritePath(char* path, std::int32_t capacity) = 0;
    virtual std::unique_ptr<Q7File> openFile(const char* path) = 0;
    /** The variable's text, or absent. */
    virtual const char* getVariable(const char* name) = 0;
};

/** Paths unchanged, files through openFile, no variables. */
class DefaultQ7PathHandler : public Q7PathHandler
{
public:
    std::int32_t rewritePath(char* path, std::int32_t capacity) override;
    std::unique_ptr<Q7File> openFile(const char* path) override;
    const char* getVariable(const char* name) override;
};

/** Makes the path handler of a content manager. */
using Q7PathHandlerFactory = std::unique_ptr<Q7PathHandler> (*)(Q7ContentManager* owner);

/** A path handler from the process-wide factory (by default a DefaultQ7PathHandler). */
std::unique_ptr<Q7PathHandler> createPathHandler(Q7ContentManager* owner);

/** Replaces the process-wide factory (an absent one restores the default); set it before
    any content manager is made. */
void setPathHandlerFactory(Q7PathHandlerFactory factory) noexcept;

} // namespace Fenn::Q7M
