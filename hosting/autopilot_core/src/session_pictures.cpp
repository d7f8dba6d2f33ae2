// Template pictures are not shipped with the program: a step that cannot load
// one has not looked, so its "nothing there" would be a false success.

#include "autopilot/session.h"
#include "side_chores/templates.h"

namespace autopilot {

bool SessionCore::_picture_missing(std::string_view file, std::string_view feature) {
  if (side_chores::template_image(file)) return false;
  if (_missing_pictures.insert(std::string(file)).second)
    log("缺少图片 " + std::string(file) + "，" + std::string(feature) + "无法识别");
  return true;
}

}  // namespace autopilot
