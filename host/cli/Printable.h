// Text from outside (file and folder names above all) as it may reach a terminal:
// printable UTF-8 unchanged, and every byte that could move the cursor, ring the bell
// or start an escape sequence shown as a backslash escape instead.
#ifndef HOST_PRINTABLE_H
#define HOST_PRINTABLE_H

#include <string>
#include <string_view>

// \a \b \t \n \v \f \r for those controls, \\ for a backslash, and \ooo (three octal
// digits) for the other control characters (ESC is \033, DEL \177), the C1 controls
// (U+0080 to U+009F, each of their two bytes) and bytes that are not UTF-8.
std::string Printable(std::string_view text);

#endif
