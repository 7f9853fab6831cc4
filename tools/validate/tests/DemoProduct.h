#pragma once

// The built bundle with the demo product's archive (packed by the build) in a data
// folder of its own, loaded once per test program on JUCE's message thread.

#include "tests/support/TemporaryFolder.h"
#include "tools/validate/ProductUnderTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace ValidateTest {

// "Vantor FX.vst3/Contents/x86_64-linux/Vantor FX.so" -> "Vantor FX.vst3"
inline std::string bundleFolder()
{
    return std::filesystem::path(VANTOR_FX_BUNDLE_BINARY).parent_path().parent_path().parent_path().string();
}

class DemoProduct
{
public:
    /** The product, loaded on first use; a failure to load fails the test that asked. */
    static const Validate::ProductUnderTest& get()
    {
        static DemoProduct demo;
        EXPECT_TRUE(demo.error.empty()) << demo.error;
        return demo.product;
    }

private:
    DemoProduct()
    {
        std::filesystem::copy_file(VANTOR_DATA_ARCHIVE, folder.file("data.zntz"));
        product.load(bundleFolder(), folder.path().string(), error);
    }

    TestSupport::TemporaryFolder folder;
    Validate::ProductUnderTest product;
    std::string error;
};

} // namespace ValidateTest
