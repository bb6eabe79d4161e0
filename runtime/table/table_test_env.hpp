#pragma once
// Common set-up of the table engine's tests: a scratch directory, settings
// at their start values, an empty close registry with program end closing
// it, and the do-nothing hooks.
#include <gtest/gtest.h>

#include "runtime/core/close_registry.hpp"
#include "runtime/core/settings.hpp"
#include "runtime/core/testing/process_end_capture.hpp"
#include "runtime/table/index_hooks.hpp"
#include "runtime/table/table_testsupport.hpp"

namespace zam::testing {

class TableTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings = RuntimeSettings{};
        reset_close_registry();
        close_at_exit_init();
        reset_index_hooks();
    }
    void TearDown() override {
        // Whatever a failed test left open is closed, so files go with the dir.
        ProcessEndCapture end;
        end.run([] { close_databases(); });
        reset_close_registry();
        reset_index_hooks();
    }
    ScratchDir dir_;
};

}  // namespace zam::testing
