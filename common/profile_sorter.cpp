// The sorter's profile of the shared routines.
#include "common/profile.h"

extern const MessageEntry sorter_catalogue[];
extern const std::size_t sorter_catalogue_size;

const ProgramProfile sorter_profile = {
    "veldra_sorting",
    1622,
    {
        1217, 1218,        // read_int: line too long
        1229, 1230,        // read_int: missing, required
        1217,              // read_int: missing, required short
        1249, 1250, 1251,  // read_int: missing, default with warning
        1286,              // read_int: empty value
        1289, 1290, 1291,  // read_int: out of range
        1356, 1357,        // read_char: line too long
        1368, 1369,        // read_char: missing, required
        1377,              // read_char: missing, required short
        1386, 1387, 1388,  // read_char: missing, default with warning
        1440, 1441, 1442,  // read_char: no equal sign
    },
    "veldra_sorting_message.tmp",
    "veldra_sorting_message.txt",
    "veldra_sorting_message_ready.txt",
    true,  // fatal exits publish the message file first
    true,  // rating bridge failures are reported
    1575,
    1590,
    1728,
    sorter_catalogue,
    sorter_catalogue_size,
};
