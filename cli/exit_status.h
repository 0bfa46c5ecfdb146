#pragma once

namespace quelvo {

// quelvo-cli's exit status: done, refused (the reason printed, nothing
// written; for check and diff: something to report), anything else.
enum Exit { Done = 0, Refused = 1, Failed = 2 };

}  // namespace quelvo
