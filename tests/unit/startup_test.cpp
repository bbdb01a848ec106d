#include "core/app.h"
#include "core/image_allocator.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

void* no_memory(size_t) { return nullptr; }

TEST(Startup, NoMemoryForTheImageEndsWithExitCodeOne) {
    std::free(ImageBuffer);
    ImageBuffer = nullptr;
    image_allocate = no_memory;
    ::testing::internal::CaptureStdout();
    const int code = astrivel_main();
    const std::string printed = ::testing::internal::GetCapturedStdout();
    image_allocate = std::malloc;
    EXPECT_EQ(code, 1);
    EXPECT_EQ(printed, "\nERROR - Insufficient memory.");
}

} // namespace
