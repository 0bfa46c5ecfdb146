#pragma once

#include <string>

#include "engine/edit_outcome.h"
#include "engine/map_refusal.h"

namespace quelvo {

// What the window says of an edit's outcome, in tipsBox (or, for a copy it
// refused, in a message box): the name and the new count of an added map,
// 修改成功! for a changed one, or the rule that refused it.
std::u16string TipsText(const EditWritten& written);
std::u16string TipsText(const MapRefusal& refusal);
std::u16string TipsText(const EditOutcome& outcome);

}  // namespace quelvo
