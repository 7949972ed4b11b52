// The CHOOSE DESIRED POINT pages (pages 7-8): the matches of a waypoint
// lookup that found several records of one identifier, six a page (page 7
// rows 0..5, page 8 rows 6..11), each as identifier and description.
//
// A left key picks the row of its line; the point goes into the route at the
// position the lookup was made for and the RTE LEGS page holding it is shown.
// A key beside a row past the last match does nothing. Picking is the only
// way off these pages (the page keys are refused here), and the lines read
// the match table as the lookup left it: rows after the last match are empty.
#include "fmc/frame/text.h"
#include "fmc/pages/pages.h"
#include "fmc/route/route.h"

namespace {

// Match-table row shown on line pair `line` of the current page, or -1.
int row_on_line(int line) {
    int page = fmc.current_page;
    if (page < PAGE_CHOOSE_FIRST || page > PAGE_CHOOSE_LAST || line < 1 || line > LINE_PAIRS) return -1;
    int row = (page - PAGE_CHOOSE_FIRST) * LINE_PAIRS + (line - 1);
    return row < MAX_MATCHES ? row : -1;
}

} // namespace

bool choose_page_text(int line, LineKind kind, char* text, size_t size) {
    int row = row_on_line(line);
    if (row < 0) return false;
    if (kind == LINE_LABEL) copy_text(text, size, BLANK_LINE);
    else format_text(text, size, "%-6s%-21s", fmc.dup_ident[row], fmc.dup_desc[row]);
    return true;
}

int choose_page_select(int line, KeySide side) {
    int row = row_on_line(line);
    if (row < 0 || side != KEY_LEFT) return 0;
    choose_match(row);   // a row past the last match does nothing
    return 1;
}
