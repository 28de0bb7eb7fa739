// Icon 2: the program's icon, 32 x 32, as XPM text.
#include "scheduler/resources/icon.h"

namespace tarv::res {

namespace {
// The strings follow the order XPM demands: one header, then 13 color lines, then 32 pixel rows,
// 46 strings in all. Nothing marks the end, so a reader trusts the header counts, and adding a
// color means raising the 13 as well. At one character per pixel each row must stay exactly 32
// characters long. The space is a color key too, so blanks inside a row are pixels and must not be
// trimmed, while * is transparent.
const char* const kIcon[] = {
    /* columns rows colors chars-per-pixel */
    "32 32 13 1 ", "  c #2BAE48389071", ". c #C0BD000F0012", "X c #C9D75D25632B", "o c #1F1F4E4E9C9C",
    "O c #35C36032A69E", "+ c #5C207D03B5EA", "@ c #6F928DE0C02B", "# c #83159D4AC8CA", "$ c #B629C5A7DF5D",
    "% c #FF2FFF4DFF94", "& c #DA7FE25DEF6C", "* c None", "= c #1F1F4E4F9C9D",
    /* pixels */
    "********************************", "****=ooooooooooooooooooooo =****",
    "***oooooooooooooooooooooooooo***", "**oooooooooooooooooooooooooooo**",
    "*=oooooooooooooooooooooooooooo=*", "* ooooooooooO@$&%&$@Ooooooooooo*",
    "*oooooooooO$%%%%%%%%%$Ooooooooo*", "*oooooooo@%%%%%&#&%%%%%@ooooooo*",
    "*ooooooo#%%%%%%#o#%%%%%%#oooooo*", "*oooooo@%%%%%%%#o#%%%%%%%@ooooo*",
    "*oooooO%%%%%%%%#o#%%%%%%%%Ooooo*", "*ooooo$%%%%%%%%#o#%%%%%%%%$oooo*",
    "*ooooO%%%%%%%%%#o#%%%%%%%%%Oooo*", "*oooo@%%%%%%%%%@o#%%%%%%%%%@ooo*",
    "*oooo$%%%%%%%%%X.X%%%%%%%%%$ooo*", "*oooo&%%%%%%%%X...X%%%%%%%%&ooo*",
    "*oooo%%%%%%%%%.....&%%%%%%%%ooo*", "*oooo&%%%%%%%%X... o+&%%%%%&ooo*",
    "*oooo$%%%%%%%%%X.X+ooo@&%%%$ooo*", "*oooo@%%%%%%%%%%%%%&+oo#%%%@ooo*",
    "*ooooO%%%%%%%%%%%%%%%&#&%%%Oooo*", "*ooooo$%%%%%%%%%%%%%%%%%%%$oooo*",
    "*oooooO%%%%%%%%%%%%%%%%%%%Ooooo*", "*oooooo@%%%%%%%%%%%%%%%%%@ooooo*",
    "*ooooooo#%%%%%%%%%%%%%%%#oooooo*", "*oooooooo@%%%%%%%%%%%%%@ooooooo*",
    "* ooooooooO$%%%%%%%%%$Ooooooooo*", "*=ooooooooooO@$&%&$@Oooooooooo=*",
    "**oooooooooooooooooooooooooooo**", "***oooooooooooooooooooooooooo***",
    "****=oooooooooooooooooooooo=****", "********************************"};
} // namespace

// Only the pointer to the first string is returned, so the array length is lost here. The strings
// are static and must not be freed.
const char* const* tarvexIconXpm() {
    return kIcon;
}

} // namespace tarv::res
