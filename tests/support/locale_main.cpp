// Test entry point that adopts the environment's locale, as the GUI toolkit
// does, so that running the suite under a comma-decimal locale exercises the
// engine's locale independence.
#include <clocale>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
