// MessageBoxA: recorded, answered by the scripted user, written to the transcript.
#include <string>
#include <vector>

#include "standin/host_internal.h"

namespace {

// Stands in for the system's message box without showing anything: the owner is checked first, the
// scripted user supplies the answer, and the call is then kept as a record and as one transcript
// line. Records pile up until ResetMessageBoxes empties the list. MessageBoxes hands out a
// reference to the list itself, so a caller that keeps it sees later boxes too.
std::vector<host::BoxRecord> boxes;

const char* ButtonsName(unsigned type) {
  // The mask drops the icon bits, so MB_YESNO with MB_ICONQUESTION (0x24) still gives "yesno".
  switch (type & MB_TYPEMASK) {
    case MB_OK: return "ok";
    case MB_OKCANCEL: return "okcancel";
    case 2: return "abortretryignore";
    case MB_YESNOCANCEL: return "yesnocancel";
    case MB_YESNO: return "yesno";
    case 5: return "retrycancel";
    default: return "unknown";
  }
}

const char* IconName(unsigned type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND: return "error";
    case MB_ICONQUESTION: return "question";
    case MB_ICONEXCLAMATION: return "warning";
    case MB_ICONINFORMATION: return "information";
    default: return "none";
  }
}

const char* AnswerName(int answer) {
  switch (answer) {
    case IDOK: return "ok";
    case IDCANCEL: return "cancel";
    case IDABORT: return "abort";
    case IDRETRY: return "retry";
    case IDIGNORE: return "ignore";
    case IDYES: return "yes";
    case IDNO: return "no";
    default: return "?";
  }
}

}  // namespace

namespace host {

const std::vector<BoxRecord>& MessageBoxes() { return boxes; }

}  // namespace host

namespace host::detail {

void ResetMessageBoxes() { boxes.clear(); }

}  // namespace host::detail

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  host::detail::Called("MessageBoxA");
  // Windows shows no box for an owner that is no window.
  if (owner != nullptr && !host::WindowAlive(owner)) {
    // The script has not been asked yet, so a refused owner uses up no action and leaves no
    // record.
    host::detail::SetError(1400);  // ERROR_INVALID_WINDOW_HANDLE
    return 0;
  }
  std::string body = text != nullptr ? text : "";
  std::string title = caption != nullptr ? caption : "Fehler";
  // Asked before recording because the answer is part of the record; an answer that does not fit
  // ends the process here.
  int answer = host::detail::AnswerBox(type, body);
  boxes.push_back(host::BoxRecord{owner, host::TemplateOf(owner), title, body, type, answer});
  host::Record("box " + host::Cp1252ToUtf8(title) + " " + host::Quote(body.c_str()) + " " +
               ButtonsName(type) + " " + IconName(type) + " -> " + AnswerName(answer));
  return answer;
}
