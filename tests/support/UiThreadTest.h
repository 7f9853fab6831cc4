#pragma once

#include "platform/UiThread.h"

#include <gtest/gtest.h>

namespace TestSupport {

// A test whose thread is the UI thread, as the code that checks for it demands. The
// mark goes at the end, so that no later test in the program inherits it.
class UiThreadTest : public ::testing::Test
{
protected:
    void SetUp() override { Platform::UiThread::setCurrent(); }
    void TearDown() override { Platform::UiThread::reset(); }
};

} // namespace TestSupport
