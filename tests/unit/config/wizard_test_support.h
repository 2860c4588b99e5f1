#pragma once
// Scripted prompts for the wizard tests, recording what each prompt offered:
// list entries, input defaults and whether the input was masked.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config_test_support.h"
#include "support/output_capture.h"
#include "support/scripted_prompter.h"

namespace nimbrel::config::testing {

using nimbrel::testing::Answer;

struct AskedInput {
  std::string label;
  std::string default_value;
  bool masked = false;
};

class RecordingPrompter : public nimbrel::testing::ScriptedPrompter {
 public:
  using ScriptedPrompter::ScriptedPrompter;

  shared::Result<shared::ui::Selection> Select(const std::string& label, const std::vector<std::string>& items,
                                               bool searchable) override {
    offered[label] = items;
    auto chosen = ScriptedPrompter::Select(label, items, searchable);
    // The steps must choose by position: the text handed back is not the
    // entry's label, so a step that searched it ("custom", "Keep existing",
    // "localhost", ...) would take the wrong way in every wizard test.
    if (chosen) chosen->item = "<entry " + std::to_string(chosen->index) + ">";
    return chosen;
  }
  shared::Result<std::string> Input(const shared::ui::InputRequest& request) override {
    inputs.push_back(AskedInput{request.label, request.default_value, request.masked});
    return ScriptedPrompter::Input(request);
  }

  std::map<std::string, std::vector<std::string>> offered;
  std::vector<AskedInput> inputs;
};

// A wizard test: private working directory, scripted prompts, captured output.
class WizardTest : public InTempDir {
 protected:
  // Replaces the prompts of an earlier Script call (whose answers must all
  // have been used).
  void Script(std::vector<Answer> answers) {
    if (prompter_) {
      EXPECT_EQ(prompter_->remaining(), 0u) << "unused scripted answers";
    }
    scope_.reset();
    prompter_ = std::make_unique<RecordingPrompter>(std::move(answers));
    scope_ = std::make_unique<shared::ui::ScopedPrompter>(prompter_.get());
  }
  void TearDown() override {
    if (prompter_) {
      EXPECT_EQ(prompter_->remaining(), 0u) << "unused scripted answers";
    }
    scope_.reset();
    InTempDir::TearDown();
  }
  [[nodiscard]] std::string Output() const { return output_.text(); }
  // The written temporary file, read back.
  [[nodiscard]] Value TempFile() const { return Parse(ReadFile("helm-values-tmp.yaml")); }

  std::unique_ptr<RecordingPrompter> prompter_;
  std::unique_ptr<shared::ui::ScopedPrompter> scope_;
  nimbrel::testing::OutputCapture output_;
};

inline Answer Pick(int index) { return Answer{index}; }
inline Answer Pick(const char* item) { return Answer{std::string(item)}; }
inline Answer Type(std::string text) { return Answer{std::move(text)}; }
// Enter without typing: the default.
inline Answer Enter() { return Answer{std::string()}; }
inline Answer Failing(shared::Error err) { return Answer{std::move(err)}; }

}  // namespace nimbrel::config::testing
