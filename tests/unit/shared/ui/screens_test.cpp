#include "shared/ui/screens.h"

#include <gtest/gtest.h>

#include "support/output_capture.h"

namespace nimbrel::shared::ui {
namespace {

using testing::OutputCapture;

TEST(GetStatusColorTest, Table) {
  OutputCapture out(true);
  struct Case {
    const char* status;
    const char* code;
  } cases[] = {
      {"running", "32"}, {"Running", "32"}, {"READY", "32"},    {"pending", "33"},   {"Stopped", "33"},
      {"not ready", "33"}, {"Not Ready", "33"}, {"error", "31"}, {"Failed", "31"},   {"unhealthy", "31"},
      {"1/1", "90"},     {"", "90"},        {"runnin", "90"},   {"notready", "90"},
  };
  for (const auto& c : cases) {
    // The status only picks the style; the function styles whatever it gets.
    EXPECT_EQ(GetStatusColor(c.status)("Text"), std::string("\x1b[") + c.code + "mText\x1b[0m") << c.status;
  }
}

TEST(ScreensTest, NoResourcesMessage) {
  OutputCapture out(false);
  ShowNoResourcesMessage("clusters", "delete", "nimbrel cluster create", "nimbrel cluster list");
  EXPECT_EQ(out.text(),
            " WARNING  No clusters found for delete operation\n"
            "\n"
            "┌────────────── No clusters Available ──────────────┐\n"
            "| No clusters are currently available.              |\n"
            "|                                                   |\n"
            "| To get started:                                   |\n"
            "|   • Create a new clusters: nimbrel cluster create |\n"
            "|   • List existing clusters: nimbrel cluster list  |\n"
            "|                                                   |\n"
            "| Need help? Try: --help                            |\n"
            "└───────────────────────────────────────────────────┘\n"
            "\n");
}

TEST(ScreensTest, OperationErrorWithTips) {
  OutputCapture out(false);
  ShowOperationError("delete", "dev", shared::Error("boom"),
                     {{"Check Docker", "docker ps"}, {"List clusters", "nimbrel cluster list"}});
  EXPECT_EQ(out.text(),
            "  ERROR   Operation 'delete' failed for dev\n"
            "Error details: boom\n"
            "\n"
            " INFO  Troubleshooting Tips:\n"
            "1. | Check Docker docker ps            \n"
            "2. | List clusters nimbrel cluster list\n"
            "\n"
            "\n");
}

TEST(ScreensTest, OperationErrorWithoutTipsHasNoTable) {
  OutputCapture out(true);
  ShowOperationError("create", "dev", shared::Error("boom"), {});
  EXPECT_EQ(out.text(),
            "\x1b[30;101m  ERROR  \x1b[0m \x1b[91mOperation 'create' failed for \x1b[36mdev\x1b[0m\n"
            "Error details: \x1b[31mboom\x1b[0m\n"
            "\n"
            "\n");
}

}  // namespace
}  // namespace nimbrel::shared::ui
