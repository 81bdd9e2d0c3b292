// Every text the extractor shows, in Windows code page 1252. Non-ASCII letters are
// written as escapes and the literal is split after them so no hex escape runs on.
#pragma once

#define TEXT_CAPTION "Korvalin - Selbstentpackendes ZIP-Archiv"
#define TEXT_ERROR_TITLE "Fehler"
#define TEXT_WARNING_TITLE "Warnung"
#define TEXT_RUN_TITLE "Ausf\xFC" "hren"

#define TEXT_ARCHIVE_DAMAGED "Das Archiv ist besch\xE4" "digt."
#define TEXT_IMAGE_DAMAGED "Der Selbstentpacker ist besch\xE4" "digt."
#define TEXT_NO_ARCHIVE "ZIP-Archiv nicht gefunden."
#define TEXT_NO_FILE_HEADER "File-Header nicht gefunden."
#define TEXT_NO_DESCRIPTOR "Data-Descriptor nicht gefunden."
#define TEXT_NO_SPACE \
  "Auf dem Datentr\xE4" "ger ist nicht genug Platz frei.\nSoll das Archiv trotzdem entpackt werden?"
#define TEXT_STOP_QUESTION "Soll das Entpacken ganz abgebrochen werden?"
#define TEXT_NO_FOLDER "Das Verzeichnis kann nicht erzeugt werden."
#define TEXT_REPLACE_1 "Soll die Datei\n"
#define TEXT_REPLACE_2 "\nersetzt werden?"
#define TEXT_REPLACE_ATTR "\nEs ist das R, S oder H Attribut gesetzt!"
#define TEXT_ENCRYPTED "Die Datei ist verschl\xFC" "sselt."
#define TEXT_WRITE_FAILED "Die Datei kann nicht geschrieben werden."
#define TEXT_UNSUPPORTED "Version nicht unterst\xFC" "tzt."
#define TEXT_START_SETUP "Soll Setup jetzt gestartet werden?"
#define TEXT_BAD_PATH "Der Pfad ist nicht korrekt."
#define TEXT_CANCEL_QUESTION "Wollen Sie wirklich abbrechen?"
#define TEXT_BROWSE_TITLE "Zielverzeichnis:"
#define TEXT_OUT_OF_MEMORY "Nicht genug Arbeitsspeicher."
