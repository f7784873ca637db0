// One application and the program's window per test, shown and active, with
// message boxes collected instead of shown, on whichever backend is built. The
// behaviour suite and each backend's own tests start from here.
#pragma once

#include "support/test_support.h"
#include "window/window_driver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace window_test {

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        PrepareEnvironment();
        application_ = std::make_unique<ui::TApplication>();
        application_->CreateForm(frmVarnolt);
        ShowAndActivate(*frmVarnolt);
        ui::SetMessageBoxHook([this](const ui::MessageBoxRequest& box) { boxes_.push_back(box); });
    }

    void TearDown() override {
        ui::SetMessageBoxHook(nullptr);
        application_.reset();
        frmVarnolt = nullptr;
        varnolt_test::SetEnv("VARNOLT_STANDIN", nullptr);
        RestoreEnvironment();
    }

    // The stand-in netstat will write `out` (and something on standard error,
    // which is never shown) and end with `exit_code`.
    static void NetstatWrites(const std::string& out, int exit_code = 0) {
        std::string options = "--exit " + std::to_string(exit_code) + " --err " +
                              varnolt_test::Hex("never shown\r\n");
        if (!out.empty())
            options += " --out " + varnolt_test::Hex(out);
        varnolt_test::SetEnv("VARNOLT_STANDIN", options.c_str());
    }

    static void PressWhileNetstatWrites(const std::string& out, int exit_code = 0) {
        NetstatWrites(out, exit_code);
        Click(*frmVarnolt);
    }

    static std::string BoxText() { return frmVarnolt->TAusgabe->Text(); }

    std::unique_ptr<ui::TApplication> application_;
    std::vector<ui::MessageBoxRequest> boxes_;
};

} // namespace window_test
