/*
 * Drives a page manager's history through scripted operations and checks the history, the released
 * and built page data, and the exit and error paths. Each request allocates a PAGE_DATA and passes
 * build_page, release_data and leave_page as callbacks, which log into the shared released, built
 * and leaves globals that SetUp and each table case clear. run turns one OP into either a
 * request_page call with chosen data or one navigation call on area 0, and history_names reads the
 * stored data back as names. A request waits in area.pending until an APPLY runs, which several
 * table cases rely on.
 */
#include "wm_fixture.h"

#include "core/debug_stream.h"
#include "platform/linux/entry.h"
#include "platform/linux/sound_buffer.h"
#include "test_support.h"
#include "wm/click_sound.h"

using namespace wm_test;

namespace
{

// A page's data: heap memory, so a build from released data is a
// use-after-free that ASan reports.
struct PAGE_DATA
{
    // The name is what every log and history_names report for this data.
    std::string name;
};

// Names of the data given to release_data, in release order; joined and compared with each case's
// released text.
std::vector<std::string> released;
// One name per build; the last entry tells which page was built last.
std::vector<std::string> built;
// Counts leave_page calls; the exit hook test expects exactly one.
int leaves = 0;

// Release callback: logs the name, deletes the data and nulls the caller's slot, so a second call
// on the same slot stops at the null check.
void release_data(void** data)
{
    PAGE_DATA* page = static_cast<PAGE_DATA*>(*data);
    if (page == nullptr)
        return;
    released.push_back(page->name);
    delete page;
    *data = nullptr;
}

// Build callback: reads the data of the current history entry, logs its name ("-" for none) and
// adds one widget, so a correct manager leaves exactly one child in the area.
void build_page(WM_PAGE_MANAGER* manager)
{
    PAGE_AREA* area = manager->current_area;
    PAGE_DATA* page = static_cast<PAGE_DATA*>(area->history[area->current].data);
    built.push_back(page ? page->name : "-");
    FILL_WIDGET* widget = new FILL_WIDGET(0, 0, 10, 10, RED);
    widget->focusable = 1;
    area->add_child(widget, false);
}

void leave_page()
{
    leaves++;
}

// Joins with single spaces: {"A", "C"} gives "A C", and an empty list gives an empty string, which
// matches a case's empty released text.
std::string joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : " ") + name;
    return text;
}

// The four request kinds end in a request_page call; every other kind calls one navigation method
// on area 0 and returns.
enum OP_KIND
{
    REQUEST,        // a new page named name
    REQUEST_SHOWN,  // the shown page's data again
    REQUEST_AHEAD,  // the data of history position index
    REQUEST_PENDING,// the pending request's data again
    APPLY,
    BACK,
    FORWARD,
    GO_TO,
    REMOVE,
    CLEAR_OTHERS,
};

// One scripted step; store and id go to request_page unchanged, and index picks a history position
// for REQUEST_AHEAD, GO_TO and REMOVE.
struct OP
{
    OP_KIND kind;
    const char* name = "";
    INT_U8 store = 1;
    INT_U32 id = 0;
    INT_S32 index = 0;
};

// req("A", 0) requests a page A that is not stored; req("A", 1, 5) stores it under id 5.
OP req(const char* name, INT_U8 store = 1, INT_U32 id = 0)
{
    return OP{REQUEST, name, store, id, 0};
}
OP op(OP_KIND kind, INT_S32 index = 0, INT_U8 store = 1, INT_U32 id = 0)
{
    return OP{kind, "", store, id, index};
}

class PageManagerTest : public WM_TEST
{
protected:
    void SetUp() override
    {
        WM_TEST::SetUp();
        released.clear();
        built.clear();
        leaves = 0;
    }

    // The request kinds leave data either freshly allocated or pointing at data already held in
    // the history or the pending slot, so the shared-data cases test that one object is never
    // released twice.
    void run(const OP& o)
    {
        PAGE_AREA& area = manager->areas[0];
        void* data = nullptr;
        switch (o.kind)
        {
        case REQUEST:
            data = new PAGE_DATA{o.name};
            break;
        case REQUEST_SHOWN:
            data = area.history[area.current].data;
            break;
        case REQUEST_AHEAD:
            data = area.history[o.index].data;
            break;
        case REQUEST_PENDING:
            data = area.pending.data;
            break;
        case APPLY:
            manager->apply_page(0);
            return;
        case BACK:
            manager->go_back(0);
            return;
        case FORWARD:
            manager->go_forward(0);
            return;
        case GO_TO:
            manager->go_to_page(o.index, 0);
            return;
        case REMOVE:
            manager->remove_page(o.index, 0);
            return;
        case CLEAR_OTHERS:
            manager->clear_other_pages(0);
            return;
        }
        manager->request_page(0, build_page, release_data, data, nullptr, o.store, o.id, leave_page);
    }

    // Lists positions 0 to count - 1, e.g. "A B C" after three stored pages.
    std::string history_names()
    {
        PAGE_AREA& area = manager->areas[0];
        std::vector<std::string> names;
        for (INT_S32 i = 0; i < area.count; i++)
        {
            PAGE_DATA* page = static_cast<PAGE_DATA*>(area.history[i].data);
            names.push_back(page ? page->name : "-");
        }
        return joined(names);
    }
};

}   // namespace

TEST_F(PageManagerTest, HistorySequences)
{
    // A shorthand for APPLY, placed after each request that should take effect.
    const OP A = op(APPLY);
    // The expected count, current index, history names, released names and last built name after
    // the ops run. Trace of "a request after back drops the pages ahead": A, B, C stored, back
    // shows B at 1, the request for D releases C and stores D at 2, giving "A B D".
    struct CASE
    {
        const char* name;
        std::vector<OP> ops;
        INT_S32 count;
        INT_S32 current;
        const char* history;
        const char* released;
        const char* last_built;
    };
    const CASE cases[] = {
        {"three stored pages", {req("A"), A, req("B"), A, req("C"), A}, 3, 2, "A B C", "", "C"},
        {"back keeps the pages ahead", {req("A"), A, req("B"), A, req("C"), A, op(BACK), A}, 3, 1, "A B C", "", "B"},
        {"a request after back drops the pages ahead",
         {req("A"), A, req("B"), A, req("C"), A, op(BACK), A, req("D"), A},
         3, 2, "A B D", "C", "D"},
        {"forward after back", {req("A"), A, req("B"), A, op(BACK), A, op(FORWARD), A}, 2, 1, "A B", "", "B"},
        {"a page not stored is replaced", {req("A", 0), A, req("B"), A}, 1, 0, "B", "A", "B"},
        {"two requests before an apply", {req("A"), req("B"), A}, 1, 0, "B", "A", "B"},
        {"the same page again replaces it",
         {req("A", 1, 5), A, op(REQUEST_SHOWN, 0, 1, 5), A},
         1, 0, "A", "", "A"},
        {"the shown page object again under a new id stacks",
         {req("A"), A, op(REQUEST_SHOWN), A},
         2, 1, "A A", "", "A"},
        {"a page ahead requested anew keeps its data",
         {req("A"), A, req("B"), A, req("C"), A, op(BACK), A, op(BACK), A, op(REQUEST_AHEAD, 2), A},
         2, 1, "A C", "B", "C"},
        {"the pending data requested again", {req("A"), op(REQUEST_PENDING), A}, 1, 0, "A", "", "A"},
        {"back from a page not stored removes it", {req("A"), A, req("B", 0), A, op(BACK), A}, 1, 0, "A", "B", "A"},
        {"back from a middle page not stored closes the gap",
         {req("A"), A, req("B"), A, req("C"), A, op(BACK), A, op(REMOVE, 1), op(BACK), A},
         2, 0, "A C", "B", "A"},
        {"remove an earlier page", {req("A"), A, req("B"), A, req("C"), A, op(REMOVE, 0)}, 2, 1, "B C", "A", "C"},
        {"remove outside the positions does nothing",
         {req("A"), A, req("B"), A, op(REMOVE, 2), op(REMOVE, 19), op(REMOVE, -1)},
         2, 1, "A B", "", "B"},
        {"go to the current page rebuilds", {req("A"), A, op(GO_TO, 0), A}, 1, 0, "A", "", "A"},
        {"go to drops and releases a pending request",
         {req("A"), A, req("B"), A, req("C"), op(GO_TO, 0), A},
         2, 0, "A B", "C", "A"},
        {"clear the other pages",
         {req("A"), A, req("B"), A, req("C"), A, op(BACK), A, op(CLEAR_OTHERS)},
         1, 0, "B", "A C", "B"},
        {"back skips pages of the same id",
         {req("A", 1, 7), A, req("B", 1, 7), A, op(BACK), A},
         2, 1, "A B", "", "B"},
    };
    // Each case starts from a new manager with cleared logs, and the manager is deleted at the end
    // of the case.
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.name);
        make_manager();
        released.clear();
        built.clear();
        for (const OP& o : c.ops)
            run(o);
        PAGE_AREA& area = manager->areas[0];
        EXPECT_EQ(area.count, c.count);
        EXPECT_EQ(area.current, c.current);
        EXPECT_EQ(history_names(), c.history);
        EXPECT_EQ(joined(released), c.released);
        ASSERT_FALSE(built.empty());
        EXPECT_EQ(built.back(), c.last_built);
        EXPECT_EQ(area.children.count, 1) << "only the shown page's widgets remain";
        // Every page's data is released exactly once, whatever it shared.
        size_t before = released.size();
        std::set<void*> distinct;
        for (INT_S32 i = 0; i < area.count; i++)
            if (area.history[i].data)
                distinct.insert(area.history[i].data);
        delete manager;
        manager = nullptr;
        EXPECT_EQ(released.size() - before, distinct.size());
    }
}

// Twenty-one stored pages against a 20-entry history: P0 is released, every entry moves down one,
// and P20 ends at position 19.
TEST_F(PageManagerTest, TheTwentyFirstPageDropsTheOldest)
{
    make_manager();
    for (int i = 0; i < 21; i++)
    {
        std::string name = "P" + std::to_string(i);
        run(req(name.c_str()));
        run(op(APPLY));
    }
    PAGE_AREA& area = manager->areas[0];
    EXPECT_EQ(area.count, 20);
    EXPECT_EQ(area.current, 19);
    EXPECT_EQ(joined(released), "P0");
    EXPECT_EQ(static_cast<PAGE_DATA*>(area.history[0].data)->name, "P1");
    EXPECT_TRUE(manager->can_go_back(0));
    EXPECT_FALSE(manager->can_go_forward(0));
    EXPECT_EQ(static_cast<PAGE_DATA*>(manager->get_page_data(19, -1))->name, "P20");
    // Position 20 is past the last of the 20 entries, so there is no data.
    EXPECT_EQ(manager->get_page_data(20, 0), nullptr);
    EXPECT_TRUE(manager->page_data_in_use(area.history[5].data));
    // The area itself is not page data in the history.
    EXPECT_FALSE(manager->page_data_in_use(&area));
}

// Neither area 1 nor a null build function leaves anything pending; area -1 is accepted and lands
// in area 0's pending slot, even without a release function.
TEST_F(PageManagerTest, RequestsAreIgnoredForBadAreasOrNoBuild)
{
    make_manager();
    manager->request_page(1, build_page, release_data, nullptr, nullptr, 1, 0, nullptr);
    manager->request_page(0, nullptr, release_data, nullptr, nullptr, 1, 0, nullptr);
    EXPECT_EQ(manager->areas[0].pending.build, nullptr);
    manager->request_page(-1, build_page, nullptr, nullptr, nullptr, 1, 0, nullptr);
    EXPECT_EQ(manager->areas[0].pending.build, build_page);
    EXPECT_EQ(manager->area_at(3), nullptr);
}

// The history prints newest first with its position, the id in hex and markers for the current and
// not-stored page. The stream is switched to console output only for the capture.
TEST_F(PageManagerTest, PrintHistoryWritesTheExactText)
{
    make_manager();
    run(req("A", 1, 0x10));
    run(op(APPLY));
    run(req("B", 0, 0x2B));
    run(op(APPLY));
    DEBUG_STREAM* stream = marn_modules_stream();
    INT_U16 saved = stream->flags;
    stream->flags = DEBUG_WRITE_TO_CONSOLE;
    testing::internal::CaptureStdout();
    manager->print_history(0, nullptr);
    manager->print_history(4, nullptr);   // no such area: nothing
    std::string text = testing::internal::GetCapturedStdout();
    stream->flags = saved;
    EXPECT_EQ(text, "Current Page History\n--------------------\n\n"
                    " 1 - 0x2B <- Current Page (Don't Store)\n"
                    " 0 - 0x10\n"
                    "\n");
}

// The hook releases the shown page's data, calls its leave function, deletes the owned pop-up,
// hides the not-owned one, empties the pop-up list and the area, and clears click_sound.
TEST_F(PageManagerTest, ExitHookClosesEveryPageAndPopup)
{
    make_manager();
    run(req("A"));
    run(op(APPLY));
    int destroyed = 0;
    FILL_WIDGET* dialog = new FILL_WIDGET(0, 0, 5, 5, GREEN);
    dialog->destroyed = &destroyed;
    add_popup(&manager->areas[0], dialog, false);
    FILL_WIDGET menu(0, 0, 5, 5, GREEN);
    menu.not_owned = 1;
    add_popup(&manager->areas[0], &menu, false);
    // A live buffer, so that clearing it is visible afterwards.
    click_sound = new SOUND_BUFFER();

    ASSERT_EQ(library_exit_hook, page_manager_exit_hook);
    library_exit_hook();
    EXPECT_EQ(click_sound, nullptr);
    EXPECT_EQ(joined(released), "A");
    EXPECT_EQ(leaves, 1);
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(menu.visible) << "a not-owned pop-up is hidden, not deleted";
    EXPECT_EQ(popup_list.count, 0);
    EXPECT_EQ(manager->areas[0].children.count, 0);
    delete manager;
    manager = nullptr;
    // Deleting the manager also clears the global page_manager.
    EXPECT_EQ(page_manager, nullptr);
    library_exit_hook();   // without a page manager: nothing
    // The global hook is cleared so that no later test runs it.
    library_exit_hook = nullptr;
}

namespace
{
// Thrown in place of the process exit, so that EXPECT_THROW catches the fatal path and the test
// goes on.
struct FATAL_EXIT
{
    int status;
};
void throwing_fatal_exit(int status)
{
    throw FATAL_EXIT{status};
}
}   // namespace

TEST_F(PageManagerTest, BadAreaCountsAndASecondManagerAreFatal)
{
    TEMP_TREE tree;
    SEAM_SCOPE scope(tree);
    marn_seams.fatal_exit = throwing_fatal_exit;
    SEAM_SCOPE::message_boxes.clear();
    // An area count of 0 is fatal and shows one message box.
    EXPECT_THROW(WM_PAGE_MANAGER(0, -1), FATAL_EXIT);
    ASSERT_EQ(SEAM_SCOPE::message_boxes.size(), 1u);
    EXPECT_NE(SEAM_SCOPE::message_boxes[0].find("Invalid area count supplied to page manager"), std::string::npos);
    make_manager();
    // A second manager while one exists is fatal too, and the first stays registered.
    EXPECT_THROW(WM_PAGE_MANAGER(1, -1), FATAL_EXIT);
    ASSERT_EQ(SEAM_SCOPE::message_boxes.size(), 2u);
    EXPECT_NE(SEAM_SCOPE::message_boxes[1].find("Two page managers declared"), std::string::npos);
    EXPECT_EQ(page_manager, manager);
    marn_seams.fatal_exit = nullptr;
}

// Two areas: area 1 is sized 20 x 20 over area 0 and gets depth 1.
TEST_F(PageManagerTest, PageObjectAtAndTheAreaRectangle)
{
    make_manager(2);
    FILL_WIDGET* widget = new FILL_WIDGET(5, 5, 10, 10, RED);
    manager->areas[0].add_child(widget, false);
    manager->areas[0].get_width();
    manager->areas[1].set_size(20, 20, false);
    EXPECT_EQ(page_object_at(manager, 7, 7), widget);
    EXPECT_EQ(page_object_at(manager, 2, 2), &manager->areas[1]) << "the topmost area holding the point";
    EXPECT_EQ(page_object_at(manager, 40, 40), &manager->areas[0]);
    // A point outside every area finds nothing.
    EXPECT_EQ(page_object_at(manager, 200, 200), nullptr);
    EXPECT_EQ(manager->areas[1].depth, 1);
    INT_S16 x1, y1, x2, y2;
    // The page area rectangle ends at the screen's last column and row.
    get_page_area_rect(&x1, &y1, &x2, &y2);
    EXPECT_EQ(x2, W - 1);
    EXPECT_EQ(y2, H - 1);
}
