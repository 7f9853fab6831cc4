/*
 * Changes a parameter through the effect record, saves the engine's state, loads it back and
 * prints Gain's parameter 5 on both sides for comparison by eye.
 */
#include "engine/shell/tests/EngineTestSupport.h"
#include "engine/modules/base/ZntPlugin.h"
#include <iostream>
namespace {
using namespace EngineTests;
TEST_F(EngineFixture, DebugRoundTrip)
{
    makeEngine();
    record->setParameter(record, MixParameter, 0.2f);
    std::string saved = chunk();
    std::cout << saved << std::endl;
    std::cout << "gain " << engine->getModule("Gain")->getParameter(5) << std::endl;
    setChunk(saved);
    std::cout << "gain after " << engine->getModule("Gain")->getParameter(5) << " host " << engine->getParameter(0) << std::endl;
}
}
