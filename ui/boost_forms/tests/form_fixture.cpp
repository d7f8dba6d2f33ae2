// Each test's boxes are its own: a test that leaves a box its dialogs showed
// untaken fails, and the next test's answerer starts with none of them.
#include <gtest/gtest.h>

#include <string>

#include "form_fixture.h"

namespace formtest {
namespace {

class BoxesOfEachTest : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    if (QApplication::instance()) static_cast<void>(boxes().take());
  }
  void OnTestEnd(const ::testing::TestInfo& test) override {
    if (!QApplication::instance() || boxes().waiting() == 0) return;
    std::string left;
    for (const auto& box : boxes().take()) left += " [" + box.title + ": " + box.text + "]";
    ADD_FAILURE() << test.test_suite_name() << "." << test.name() << " left boxes untaken:" << left;
  }
};

const bool registered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new BoxesOfEachTest);
  return true;
}();

}  // namespace
}  // namespace formtest
