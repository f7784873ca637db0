// The Qt side of the window's behaviour suite: headless, the stand-in netstat
// first on PATH, clicks delivered as mouse clicks.
#include "support/test_support.h"
#include "window/window_driver.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <cstdlib>
#include <string>

namespace window_test {

const char* const kLineBreak = "\n";

namespace {
std::string saved_path;

void UsePath(const std::string& path) {
    varnolt_test::SetEnv("PATH", path.c_str());
}
} // namespace

void PrepareEnvironment() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform == nullptr || *platform == '\0')
        varnolt_test::SetEnv("QT_QPA_PLATFORM", "offscreen");
    const char* path = std::getenv("PATH");
    saved_path = path != nullptr ? path : "";
    UsePath(varnolt_test::TestBinDir() + "/standin:" + saved_path);
}

void RestoreEnvironment() {
    UsePath(saved_path);
}

void ShowAndActivate(TfrmVarnolt& form) {
    form.Show();
    EXPECT_TRUE(QTest::qWaitForWindowActive(static_cast<QWidget*>(form.Handle())));
}

void Click(TfrmVarnolt& form) {
    QTest::mouseClick(static_cast<QPushButton*>(form.cmdShowIT->Handle()), Qt::LeftButton);
    QCoreApplication::processEvents();
}

std::shared_ptr<void> NetstatThatCannotStart() {
    // No netstat anywhere on PATH, not even the machine's own.
    const std::string with_standin = std::getenv("PATH");
    UsePath(varnolt_test::TestBinDir() + "/no-such-folder");
    return std::shared_ptr<void>(nullptr, [with_standin](void*) { UsePath(with_standin); });
}

} // namespace window_test
