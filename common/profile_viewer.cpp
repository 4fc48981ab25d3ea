// The viewer's profile of the shared routines.
#include "common/profile.h"

extern const MessageEntry viewer_catalogue[];
extern const std::size_t viewer_catalogue_size;

const ProgramProfile viewer_profile = {
    "veldra_rating",
    3101,
    {
        1688, 1689,        // read_int: line too long
        1700, 1701,        // read_int: missing, required
        1710,              // read_int: missing, required short
        1720, 1721, 1722,  // read_int: missing, default with warning
        1756,              // read_int: empty value
        1768, 1769, 1770,  // read_int: out of range
        1826, 1827,        // read_char: line too long
        1838, 1839,        // read_char: missing, required
        1847,              // read_char: missing, required short
        1856, 1857, 1858,  // read_char: missing, default with warning
        1909, 1910, 1911,  // read_char: no equal sign
    },
    "veldra_rating_message.txt",
    nullptr,
    "veldra_rating_message_ready.txt",
    false,  // fatal exits: ready flag only
    false,  // rating bridge failures are silent
    0,
    0,
    0,
    viewer_catalogue,
    viewer_catalogue_size,
};
