// A table's owner callbacks may delete what holds them: the search dialog's
// OK makes the table rebuild at its next process, and the populate callback
// deletes the table, its dialog or clears its grid. Driven through frames;
// run under ASan, nothing freed may be touched.
#include "table_support.h"

using namespace table_test;

namespace
{

enum TARGET
{
    DELETE_TABLE,
    DELETE_DIALOG,
    CLEAR_GRID,
};

struct SCENE
{
    WM_DIALOG* dialog = nullptr;
    WM_TABLE* table = nullptr;
    TARGET target = DELETE_TABLE;
    bool armed = false;   // the next populate deletes
    int deletions = 0;
};
SCENE scene;

void populate_and_delete(WM_TABLE*, PARAMETER*, INT_U8*, INT_S16, INT_S16, PTR_INT_CAST)
{
    if (!scene.armed)
        return;
    scene.armed = false;
    scene.deletions++;
    switch (scene.target)
    {
    case DELETE_TABLE:
        scene.dialog->remove_child(scene.table, true, false);
        break;
    case DELETE_DIALOG:
        remove_popup(&page_manager->areas[0], scene.dialog, true, false);
        scene.dialog = nullptr;
        break;
    case CLEAR_GRID:
        scene.table->grid->clear(false);
        return;
    }
    scene.table = nullptr;
}

class TableDeletionTest : public TABLE_TEST
{
protected:
    void TearDown() override
    {
        scene = SCENE();
        TABLE_TEST::TearDown();
    }
};

TEST_F(TableDeletionTest, PopulateAfterASearchMayDeleteTheTableItsDialogOrClearItsGrid)
{
    for (TARGET target : {DELETE_TABLE, DELETE_DIALOG, CLEAR_GRID})
    {
        SCOPED_TRACE(target == DELETE_TABLE ? "table" : target == DELETE_DIALOG ? "dialog" : "grid");
        scene = SCENE();
        scene.target = target;
        scene.dialog = new WM_DIALOG(2, 2, 236, 176, nullptr, nullptr, nullptr, nullptr, &NO_EFFECTS);
        add_popup(&manager->areas[0], scene.dialog, false);
        TABLE_ARGS args;
        args.flags = tf_search;
        args.x1 = 0;
        args.y1 = 0;
        args.x2 = 219;
        args.y2 = 149;
        scene.table = make_table(args, false);
        scene.table->populate_callback = populate_and_delete;
        scene.dialog->add_child(scene.table, true);
        idle_frames(2);

        click_on(scene.table->search_button);
        idle_frames(2);
        WM_TEXT_EDIT_DIALOG* search = top_popup<WM_TEXT_EDIT_DIALOG>(WM_TYPE_TEXT_EDIT_DIALOG);
        ASSERT_NE(search, nullptr);
        search->text_edit->set_text("needle");
        scene.armed = true;
        click_on(search->ok_button);
        idle_frames(6);
        EXPECT_EQ(scene.deletions, 1);
        EXPECT_EQ(find_visible_popup(WM_TYPE_TEXT_EDIT_DIALOG), nullptr);

        if (scene.dialog != nullptr)
            remove_popup(&manager->areas[0], scene.dialog, true, false);
        EXPECT_EQ(popup_list.count, 0) << "the search dialog finished and went";
    }
}

}   // namespace
