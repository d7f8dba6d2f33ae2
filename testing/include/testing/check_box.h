#pragma once

// The drawn size of a check box's box, for widget tests.

#include <QCheckBox>
#include <QSize>
#include <QStyle>
#include <QStyleOptionButton>

namespace testkit {

// The size of a check box's box as drawn, its border included (a sheet's
// width and height are what lies inside the border). Polished first: an
// unpolished box has not taken its own sheet yet.
inline QSize check_box_size(QCheckBox* box) {
  box->ensurePolished();
  QStyleOptionButton opt;
  opt.initFrom(box);
  return box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, box).size();
}

}  // namespace testkit
