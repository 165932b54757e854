// Calling out under a deletion guard: the widget's flag pointer is lent out and
// put back, and a deletion anywhere inside reaches every enclosing guard
// without the freed widget being touched (ASan watches that).
#include <gtest/gtest.h>

#include "wm/deletion_guard.h"

namespace
{

// The part of a widget the guard sees: a destructor raising the lent flag.
struct TRACKED
{
    ~TRACKED()
    {
        if (deleted_flag != nullptr)
            *deleted_flag = true;
    }
    bool* deleted_flag = nullptr;
};

// The event callback that deletes its widget, out of the compiler's sight as
// a real callback is.
[[gnu::noinline]] void callback_deleting(TRACKED* widget)
{
    delete widget;
}

TEST(DeletionGuard, ASurvivingWidgetGetsItsFlagBackAfterNestedCalls)
{
    TRACKED widget;
    {
        WM_DELETION_GUARD outer(widget.deleted_flag);
        bool* lent = widget.deleted_flag;
        ASSERT_NE(lent, nullptr);
        {
            WM_DELETION_GUARD inner(widget.deleted_flag);
            EXPECT_NE(widget.deleted_flag, lent);
            EXPECT_FALSE(inner.gone());
        }
        EXPECT_EQ(widget.deleted_flag, lent) << "the inner guard puts back the outer's flag";
        EXPECT_FALSE(outer.gone());
    }
    EXPECT_EQ(widget.deleted_flag, nullptr);
}

TEST(DeletionGuard, ADeletionInsideNestedCallsReachesEveryGuard)
{
    // Deleted inside the innermost guard, or after it inside the middle one.
    for (int depth : {2, 1})
    {
        TRACKED* widget = new TRACKED;
        bool outer_gone = false, middle_gone = false, inner_gone = false;
        {
            WM_DELETION_GUARD outer(widget->deleted_flag);
            {
                WM_DELETION_GUARD middle(widget->deleted_flag);
                {
                    WM_DELETION_GUARD inner(widget->deleted_flag);
                    if (depth == 2)
                        callback_deleting(widget);
                    inner_gone = inner.gone();
                }
                if (depth == 1)
                    callback_deleting(widget);
                middle_gone = middle.gone();
            }
            outer_gone = outer.gone();
        }
        EXPECT_EQ(inner_gone, depth == 2);
        EXPECT_TRUE(middle_gone) << depth;
        EXPECT_TRUE(outer_gone) << depth;
    }
}

TEST(DeletionGuard, TheCallersFlagHearsOfTheDeletion)
{
    bool enclosing_gone = false;
    TRACKED* widget = new TRACKED;
    {
        WM_DELETION_GUARD enclosing(widget->deleted_flag);
        bool gone = false;
        {
            WM_DELETION_GUARD guard(widget->deleted_flag, &gone);
            EXPECT_EQ(widget->deleted_flag, &gone);
            callback_deleting(widget);
            EXPECT_TRUE(guard.gone());
        }
        EXPECT_TRUE(gone);
        enclosing_gone = enclosing.gone();
    }
    EXPECT_TRUE(enclosing_gone);

    TRACKED survivor;
    bool gone = false;
    {
        WM_DELETION_GUARD guard(survivor.deleted_flag, &gone);
    }
    EXPECT_FALSE(gone);
    EXPECT_EQ(survivor.deleted_flag, nullptr);
}

}   // namespace
