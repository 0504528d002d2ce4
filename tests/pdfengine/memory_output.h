// An engine output that collects the PDF bytes in memory, for exact-byte
// checks of the writers.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "output.h"
#include "state.h"

struct memory_output {
    std::string bytes;
    vrx_output out{&bytes};
    TIFF* tif = nullptr;

    memory_output()
    {
        tif = out.open_handle("memory.pdf");
        EXPECT_NE(tif, nullptr);
        EXPECT_TRUE(bytes.empty()) << "the TIFF header must not reach the PDF";
    }
    // Bytes written since the last call.
    std::string take()
    {
        std::string result;
        result.swap(bytes);
        return result;
    }
};
