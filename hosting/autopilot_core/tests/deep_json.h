#pragma once
// A JSON value nested as deep as asked, built without recursion: the
// parsers' stack-overflow cases need hundreds of thousands of levels.

#include <nlohmann/json.hpp>

namespace autopilot::test {

// `depth` arrays, each holding the next; the innermost holds `leaf`.
inline nlohmann::json nested_arrays(int depth, nlohmann::json leaf = 1) {
  nlohmann::json root = nlohmann::json::array();
  nlohmann::json* cur = &root;
  for (int i = 1; i < depth; ++i) {
    cur->push_back(nlohmann::json::array());
    cur = &cur->back();
  }
  cur->push_back(std::move(leaf));
  return root;
}

}  // namespace autopilot::test
