/*
 * Plays back queued answers to a program's prompts. Confirm, Select and Input each take the front
 * answer through next(), which logs the question, then check that the type it holds fits the kind
 * of prompt. An Error is handed back as the prompt's own failure. An answer that doesn't fit is
 * reported to gtest as a test failure, and the caller still gets a result to go on with.
 */
#include "support/scripted_prompter.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace nimbrel::testing {

void ScriptedPrompter::Push(Answer answer) { answers_.push_back(std::move(answer)); }

using shared::Error;
using shared::Fail;

Answer ScriptedPrompter::next(const std::string& what) {
  asked.push_back(what);
  // The question is logged before this check, so a prompt nobody scripted still shows up in asked.
  if (answers_.empty()) {
    ADD_FAILURE() << "no scripted answer left for " << what;
    return Answer{Error("no scripted answer")};
  }
  Answer a = std::move(answers_.front());
  answers_.pop_front();
  return a;
}

shared::Result<bool> ScriptedPrompter::Confirm(const std::string& message, bool /*default_value*/) {
  Answer a = next("confirm: " + message);
  if (auto* err = std::get_if<Error>(&a.value)) return Fail(*err);
  if (auto* b = std::get_if<bool>(&a.value)) return *b;
  ADD_FAILURE() << "confirm answered with a non-boolean: " << message;
  return false;
}

shared::Result<shared::ui::Selection> ScriptedPrompter::Select(const std::string& label,
                                                               const std::vector<std::string>& items,
                                                               bool /*searchable*/) {
  Answer a = next("select: " + label);
  if (auto* err = std::get_if<Error>(&a.value)) return Fail(*err);
  if (auto* index = std::get_if<int>(&a.value)) {
    if (*index < 0 || static_cast<size_t>(*index) >= items.size()) {
      ADD_FAILURE() << "scripted index " << *index << " out of range for " << label;
      return Fail(Error("bad scripted index"));
    }
    return shared::ui::Selection{*index, items[static_cast<size_t>(*index)]};
  }
  if (auto* text = std::get_if<std::string>(&a.value)) {
    auto it = std::find(items.begin(), items.end(), *text);
    if (it == items.end()) {
      ADD_FAILURE() << "scripted item '" << *text << "' not offered for " << label;
      return Fail(Error("bad scripted item"));
    }
    return shared::ui::Selection{static_cast<int>(it - items.begin()), *it};
  }
  ADD_FAILURE() << "select answered with a boolean: " << label;
  return Fail(Error("bad scripted answer"));
}

shared::Result<std::string> ScriptedPrompter::Input(const shared::ui::InputRequest& request) {
  for (;;) {
    Answer a = next("input: " + request.label);
    if (auto* err = std::get_if<Error>(&a.value)) return Fail(*err);
    auto* text = std::get_if<std::string>(&a.value);
    if (text == nullptr) {
      ADD_FAILURE() << "input answered with a non-text: " << request.label;
      return Fail(Error("bad scripted answer"));
    }
    // An empty answer stands for pressing Enter: the default is taken, and it has to pass the
    // validator too.
    std::string value = text->empty() ? request.default_value : *text;
    if (request.validate) {
      if (auto status = request.validate(value); !status) {
        rejections.push_back(status.error().message());
        // With the queue empty, the rejection itself becomes the error; another round would fail
        // the test inside next(). A test can therefore end on a rejected answer.
        if (answers_.empty()) return Fail(Error("input rejected: " + status.error().message()));
        continue;
      }
    }
    return value;
  }
}

}  // namespace nimbrel::testing
