#pragma once

namespace quelvo {

class Session;

// The commands of quelvo-cli, each run on a session whose command line the
// table of commands has read and checked; each returns the exit status.
int RunList(Session& session);
int RunAdd(Session& session);
int RunModify(Session& session);
int RunCopyWithout(Session& session);
int RunApply(Session& session);
int RunCheck(Session& session);
int RunDiff(Session& session);
int RunPatch(Session& session);
int RunUndo(Session& session);

}  // namespace quelvo
