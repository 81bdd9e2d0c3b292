// host::Reset: every part of the stand-in back to its start state.
#include "standin/host_internal.h"

namespace host {

void Reset() {
  detail::ResetFiles();
  detail::ResetPaths();
  detail::ResetAttributes();
  detail::ResetFaults();
  detail::ResetKernel();
  detail::ResetDiskSpace();
  detail::ResetOemText();
  detail::ResetTranscript();
  detail::ResetDesktop();
  detail::ResetMessages();
  detail::ResetShell();
  detail::ResetMessageBoxes();
  detail::ResetScript();
}

}  // namespace host
