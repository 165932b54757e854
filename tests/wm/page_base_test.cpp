#include "wm_fixture.h"

#include <algorithm>
#include <map>

#include "wm/page_base.h"

using namespace wm_test;

namespace
{

// Every page object alive, and how often each id was deleted: under ASan a
// second delete is a report, and the counts show a missing one.
std::map<int, int> deletions;
std::set<int> alive;
int next_id = 0;
std::vector<std::string> calls;

class TEST_PAGE : public WM_PAGE_BASE
{
public:
    explicit TEST_PAGE(ARGB_COLOUR c = RED) : id(++next_id), colour(c) { alive.insert(id); }
    ~TEST_PAGE() override
    {
        deletions[id]++;
        alive.erase(id);
    }
    void build(WM_PAGE_MANAGER*) override
    {
        calls.push_back("build " + std::to_string(id));
        add_object(new FILL_WIDGET(0, 0, 8, 8, colour), false);
    }
    ACTION_CODE process() override
    {
        calls.push_back("process " + std::to_string(id));
        return process_code;
    }
    void leave() override { calls.push_back("leave " + std::to_string(id)); }

    int id;
    ARGB_COLOUR colour;
    ACTION_CODE process_code = 0;
};

class CUSTOM_PAGE : public TEST_PAGE
{
public:
    void custom_build(WM_PAGE_MANAGER*) override
    {
        calls.push_back("custom " + std::to_string(id));
        add_object(new FILL_WIDGET(0, 0, 8, 8, GREEN), false);
    }
};

// A function page's data: heap memory that is no page object.
struct PLAIN_DATA
{
    int frames = 0;
};

void release_plain(void** data)
{
    delete static_cast<PLAIN_DATA*>(*data);
    *data = nullptr;
}

void build_plain(WM_PAGE_MANAGER*) {}

ACTION_CODE plain_process()
{
    PAGE_AREA* area = page_manager->current_area;
    static_cast<PLAIN_DATA*>(area->history[area->current].data)->frames++;
    // The page-object trampolines find a function page current here.
    EXPECT_EQ(0, page_process());
    EXPECT_EQ(0, page_event(1, 2, 3));
    page_leave();
    return 0;
}

class PageBase : public WM_TEST
{
protected:
    void SetUp() override
    {
        WM_TEST::SetUp();
        deletions.clear();
        alive.clear();
        calls.clear();
        next_id = 0;
    }
    void TearDown() override
    {
        WM_TEST::TearDown();
        // Every object went exactly once, whatever the test did with it.
        EXPECT_TRUE(alive.empty());
        for (const auto& [id, count] : deletions)
            EXPECT_EQ(1, count) << "page " << id;
    }

    TEST_PAGE* request(INT_S32 value, INT_U8 store = 1, bool with_process = false, INT_S16 area = 0)
    {
        TEST_PAGE* page = new TEST_PAGE();
        EXPECT_TRUE(page->request(area, manager, store, with_process, value));
        return page;
    }
};

TEST_F(PageBase, EqualValuesReplaceInsteadOfStacking)
{
    make_manager();
    PAGE_AREA* area = &manager->areas[0];
    TEST_PAGE* first = request(7);
    manager->apply_page(0);
    ASSERT_EQ(1, area->count);
    EXPECT_EQ(first, area->history[0].data);

    TEST_PAGE* second = request(7);
    manager->apply_page(0);
    EXPECT_EQ(1, area->count);
    EXPECT_EQ(second, area->history[0].data);
    EXPECT_EQ(1, deletions[1]);

    // A different value stacks.
    TEST_PAGE* third = request(8);
    manager->apply_page(0);
    EXPECT_EQ(2, area->count);
    EXPECT_EQ(third, area->history[1].data);
    EXPECT_EQ((INT_U32)8, area->history[1].id);
    EXPECT_EQ((std::vector<std::string>{"build 1", "leave 1", "build 2", "leave 2", "build 3"}), calls);

    // Back to the page of value 7 and forward again by the ids.
    manager->go_back(0);
    manager->apply_page(0);
    EXPECT_EQ(0, area->current);
    EXPECT_EQ("build 2", calls.back());
}

TEST_F(PageBase, PerFrameFunctionOnlyWhenRequestedWithProcess)
{
    make_manager();
    TEST_PAGE* quiet = request(1, 1, false);
    manager->run_frame(0);   // applies
    manager->run_frame(0);
    manager->run_frame(0);
    EXPECT_EQ(nullptr, manager->areas[0].history[0].process);
    for (const std::string& call : calls)
        EXPECT_EQ(std::string::npos, call.find("process")) << call;

    TEST_PAGE* busy = request(2, 1, true);
    busy->process_code = 77;
    manager->apply_page(0);
    EXPECT_EQ(77, manager->run_frame(0));
    EXPECT_EQ("process " + std::to_string(busy->id), calls.back());
    (void)quiet;
}

TEST_F(PageBase, OverriddenCustomBuildKeepsBuildUncalled)
{
    make_manager();
    CUSTOM_PAGE* page = new CUSTOM_PAGE();
    ASSERT_TRUE(page->request(0, manager, 1, false, 3));
    manager->apply_page(0);
    EXPECT_EQ((std::vector<std::string>{"custom " + std::to_string(page->id)}), calls);
    ASSERT_EQ(1, manager->areas[0].children.count);

    // The base custom_build reports itself missing, and so do the nine hooks.
    TEST_PAGE plain;
    page_handler_missing = 0;
    plain.WM_PAGE_BASE::custom_build(manager);
    EXPECT_EQ(1, page_handler_missing);
    INT_S32 (WM_PAGE_BASE::*hooks[])() = {&WM_PAGE_BASE::page_hook_1, &WM_PAGE_BASE::page_hook_2,
                                          &WM_PAGE_BASE::page_hook_3, &WM_PAGE_BASE::page_hook_4,
                                          &WM_PAGE_BASE::page_hook_5, &WM_PAGE_BASE::page_hook_6,
                                          &WM_PAGE_BASE::page_hook_7, &WM_PAGE_BASE::page_hook_8,
                                          &WM_PAGE_BASE::page_hook_9};
    for (auto hook : hooks)
    {
        page_handler_missing = 0;
        EXPECT_EQ(0, (plain.*hook)());
        EXPECT_EQ(1, page_handler_missing);
    }
    build_page_object(&plain, manager);
    EXPECT_EQ("build " + std::to_string(plain.id), calls.back());
    manager->areas[0].delete_children(false, true);
}

TEST_F(PageBase, EachObjectDeletedOnceWhateverEndsItsEntry)
{
    make_manager();
    PAGE_AREA* area = &manager->areas[0];

    // Replaced before its apply.
    const int early = request(1)->id;
    request(2);
    EXPECT_EQ(1, deletions[early]);
    manager->apply_page(0);

    // A history of 21 pages drops the oldest.
    for (int v = 3; v <= 22; v++)
    {
        request(v);
        manager->apply_page(0);
    }
    EXPECT_EQ(PAGE_HISTORY_SIZE, area->count);
    EXPECT_EQ(1, deletions[2]);
    EXPECT_EQ((INT_U32)3, area->history[0].id);

    // Truncated: back three pages, then a new request drops the pages ahead.
    for (int i = 0; i < 3; i++)
    {
        manager->go_back(0);
        manager->apply_page(0);
    }
    size_t before = alive.size();
    request(100);
    manager->apply_page(0);
    EXPECT_EQ(before + 1 - 3, alive.size());

    // The same object requested again while it is shown stays alive.
    TEST_PAGE* shown = static_cast<TEST_PAGE*>(area->history[area->current].data);
    ASSERT_TRUE(shown->request(0, manager, 1, false, shown->value));
    manager->apply_page(0);
    const int shown_id = shown->id;
    EXPECT_EQ(1u, alive.count(shown_id));

    // Closed at exit: the exit hook closes the shown pages, deleting the
    // manager the rest (TearDown checks each went once).
    page_manager_exit_hook();
    EXPECT_EQ(0u, alive.count(shown_id));
}

TEST_F(PageBase, AreaMinusOneFollowsTheCurrentArea)
{
    make_manager(2);
    manager->select_area(0);
    TEST_PAGE* page = request(5, 1, false, -1);
    EXPECT_EQ(-1, page->area);
    EXPECT_EQ(manager, page->page_manager);
    EXPECT_NE(nullptr, manager->areas[0].pending.build);
    manager->apply_page(0);
    EXPECT_EQ(1, manager->areas[0].children.count);

    manager->select_area(1);
    FILL_WIDGET* later = new FILL_WIDGET(0, 0, 4, 4, BLUE);
    page->add_object(later, false);
    EXPECT_TRUE(manager->areas[1].in_children(later));
    EXPECT_EQ(manager->areas[1].get_width(), page->get_area_width());
    EXPECT_EQ(manager->areas[1].get_height(), page->get_area_height());
    page->remove_object(later, true, false);
    EXPECT_EQ(0, manager->areas[1].children.count);
}

TEST_F(PageBase, InvalidAreaIsRefusedAndTouchesNoEntry)
{
    make_manager(2);
    PAGE_AREA* area = &manager->areas[0];
    manager->request_page(0, build_plain, release_plain, new PLAIN_DATA, nullptr, 0, 0, nullptr);
    for (INT_S16 bad : {2, 9, -2})
    {
        TEST_PAGE* page = new TEST_PAGE();
        EXPECT_FALSE(page->request(bad, manager, 1, true, 4));
        EXPECT_EQ(nullptr, area->pending.compare);
        EXPECT_EQ(build_plain, area->pending.build);
        EXPECT_EQ(nullptr, manager->areas[1].pending.build);
        EXPECT_EQ(nullptr, page->page_manager);
        delete page;   // still the caller's
    }
    TEST_PAGE* orphan = new TEST_PAGE();
    EXPECT_FALSE(orphan->request(0, nullptr, 1, false, 1));
    delete orphan;
}

TEST_F(PageBase, FunctionPageBesidePageObjectInTwoAreas)
{
    make_manager(2);
    PLAIN_DATA* plain = new PLAIN_DATA;
    manager->request_page(0, build_plain, release_plain, plain, plain_process, 1, 0, nullptr);
    TEST_PAGE* page = request(9, 1, true, 1);
    manager->apply_all_pages(0);
    calls.clear();
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(0, manager->run_frame(0));
    EXPECT_EQ(3, plain->frames);
    // The object's process ran once a frame, never for the function page.
    EXPECT_EQ(3, (int)std::count(calls.begin(), calls.end(), "process " + std::to_string(page->id)));
    EXPECT_EQ(3u, calls.size());

    // Leaving the function page does not reach the page object.
    manager->select_area(0);
    page_leave();
    EXPECT_EQ(3u, calls.size());
    manager->select_area(1);
    page_leave();
    EXPECT_EQ("leave " + std::to_string(page->id), calls.back());
}

}   // namespace
