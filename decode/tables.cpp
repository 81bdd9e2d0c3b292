// The static block shared by the decoders' tables.
#include "decode/tables.h"

DecoderTables decoderTables;
int fixedTablesHeld;
