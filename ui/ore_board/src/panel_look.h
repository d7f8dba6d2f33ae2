#pragma once
// The look the mining page's forms and dialogs share.

#include <QString>

namespace ore_board::detail {

// Light texts, dark fields and accent ticks for controls on the dark cards.
QString form_style();

}  // namespace ore_board::detail
