// The page table: which functions show and serve each page number.
#include "fmc/pages/pages.h"

namespace {

constexpr PageGroup PAGE_TABLE[] = {
    //  first                  last                   line texts            live key terms          line-select actions
    {PAGE_ROUTE,            PAGE_ROUTE,            route_page_text,      nullptr,                route_page_select},
    {PAGE_RUNWAYS_FIRST,    PAGE_RUNWAYS_LAST,     runways_page_text,    nullptr,                runways_page_select},
    {PAGE_PROGRESS,         PAGE_PROGRESS,         progress_page_text,   progress_page_key_term, progress_page_select},
    {PAGE_POS_REF,          PAGE_POS_REF,          pos_ref_page_text,    pos_ref_page_key_term,  pos_ref_page_select},
    {PAGE_CHOOSE_FIRST,     PAGE_CHOOSE_LAST,      choose_page_text,     nullptr,                choose_page_select},
    {PAGE_PLANS_MENU,       PAGE_PLANS_LIST_LAST,  plans_page_text,      nullptr,                plans_page_select},
    {PAGE_LEGS_FIRST,       PAGE_LEGS_LAST,        legs_page_text,       nullptr,                legs_page_select},
    {PAGE_PROCEDURES_FIRST, PAGE_PROCEDURES_LAST,  procedures_page_text, nullptr,                procedures_page_select},
};

} // namespace

const PageGroup* page_group(int page) {
    for (const PageGroup& group : PAGE_TABLE)
        if (page >= group.first_page && page <= group.last_page) return &group;
    return nullptr;
}
