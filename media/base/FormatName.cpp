/*
 * Lower-cases first, then folds aliases by exact comparison; a name with no alias comes back
 * merely lower-cased.
 */
#include "FormatName.h"

#include "MCString.h"

std::string NormalizeFormatName(const char* name)
{
    const std::string n = MCAsciiLower(name ? name : "");
    if (n == "mpeg")
        return "mpg";
    if (n == "wma" || n == "asf")
        return "wmv";
    if (n == "ts" || n == "m2t" || n == "m2ts" || n == "mts")
        return "mpegts";
    return n;
}
