/*
 * Checks the base screen object through FILL_WIDGET, a filled rectangle with counters for paints,
 * processes and deletion and with fixed process and update codes. Objects form trees through
 * add_child and remove_child: positions may be kept relative to the parent, depth is passed down,
 * and ownership decides whether removal deletes or only hides. Pop-ups added to an area take over
 * its process(), and both process() and update() remove finished pop-ups. Clicks come from the
 * mouse or from Control with the activation key on the focused object, gated by click_mode and the
 * global pressed_object. The file-level handler and focus callback count their calls.
 */
#include "wm_fixture.h"

using namespace wm_test;

namespace
{

class ScreenObjectTest : public WM_TEST
{
};

int handler_calls = 0;
PTR_INT_CAST last_arg1 = 0;

// Records the first argument and returns 7, so tests can see which code a click gave back.
ACTION_CODE counting_handler(WM_SCREEN_OBJECT*, PTR_INT_CAST arg1, PTR_INT_CAST)
{
    handler_calls++;
    last_arg1 = arg1;
    return 7;
}

int focus_calls = 0;
void counting_focus_callback(WM_SCREEN_OBJECT*, void*)
{
    focus_calls++;
}

}   // namespace

TEST_F(ScreenObjectTest, ConstructionSetsTheDefaults)
{
    int marker = 0;
    // The user value is given a pointer cast to PTR_INT_CAST; the check that follows shows it
    // comes back unchanged.
    WM_SCREEN_OBJECT object(1, nullptr, &marker, (PTR_INT_CAST)&marker);
    EXPECT_EQ(object.depth, -1);
    EXPECT_EQ(object.frame_style, 1u);
    EXPECT_EQ(object.click_mode, 2);
    EXPECT_TRUE(object.visible);
    EXPECT_TRUE(object.dirty);
    EXPECT_EQ(object.user_value, (PTR_INT_CAST)&marker) << "the user value holds a pointer";
    EXPECT_EQ(object.data_word, 0u);
    EXPECT_EQ(object.data_word_2, 0u);
    EXPECT_EQ(object.record, nullptr);
    // The globals checked below hold their starting values in this fixture.
    EXPECT_EQ(drawing_target, &back_buffer);
    EXPECT_EQ(default_colour, 0u);
    EXPECT_EQ(button_activation_key, 65293u);
}

TEST_F(ScreenObjectTest, FindObjectAtReturnsTheTopmostDescendant)
{
    FILL_WIDGET parent(0, 0, 50, 40, RED);
    FILL_WIDGET* lower = new FILL_WIDGET(10, 10, 20, 20, GREEN);
    FILL_WIDGET* upper = new FILL_WIDGET(20, 20, 20, 15, BLUE);
    FILL_WIDGET* inner = new FILL_WIDGET(25, 25, 3, 3, WHITE);
    parent.add_child(lower, false);
    parent.add_child(upper, false);
    upper->add_child(inner, false);
    // Later children are searched first, and the search goes down to the deepest object under the
    // point. A point inside the parent but outside every child returns the parent; a point outside
    // the parent returns nullptr.
    EXPECT_EQ(parent.find_object_at(22, 22), upper) << "the later child wins";
    EXPECT_EQ(parent.find_object_at(26, 26), inner);
    EXPECT_EQ(parent.find_object_at(12, 12), lower);
    EXPECT_EQ(parent.find_object_at(2, 2), &parent);
    EXPECT_EQ(parent.find_object_at(60, 2), nullptr);
    upper->visible = 0;
    // A hidden child is skipped, so the one below it is found.
    EXPECT_EQ(parent.find_object_at(22, 22), lower);
    EXPECT_EQ(parent.get_child(1), upper);
    // get_child returns nullptr for an index past the end or below zero.
    EXPECT_EQ(parent.get_child(2), nullptr);
    EXPECT_EQ(parent.get_child(-1), nullptr);
}

TEST_F(ScreenObjectTest, MoveResizeAndRelativeChildren)
{
    FILL_WIDGET parent(100, 40, 50, 50, RED);
    FILL_WIDGET* child = new FILL_WIDGET(5, 5, 10, 10, GREEN);
    // Adding with true treats the child's 5, 5 as an offset from the parent's corner.
    parent.add_child(child, true);
    EXPECT_EQ(child->x, 105);
    EXPECT_EQ(child->y, 45);

    // Moving the parent by +10, +20 moves the child by the same amount.
    parent.move_to(110, 60);
    EXPECT_EQ(child->x, 115);
    EXPECT_EQ(child->y, 65);

    // Growing the parent by 10 and 5 grows the child by the same, to 20 by 15.
    parent.set_size(60, 55, true);
    EXPECT_EQ(child->width, 20);
    EXPECT_EQ(child->height, 15);
    parent.fixed_size = 1;
    parent.set_size(10, 10, true);
    EXPECT_EQ(parent.width, 60);
    EXPECT_EQ(child->width, 20) << "a fixed size leaves the children alone too";

    // Removing with relative true turns the child's position back into the 5, 5 offset; the child
    // is also hidden and its depth reset to 0.
    parent.remove_child(child, false, true);
    EXPECT_EQ(child->x, 5);
    EXPECT_EQ(child->y, 5);
    EXPECT_FALSE(child->visible);
    EXPECT_EQ(child->depth, 0);
    delete child;
}

TEST_F(ScreenObjectTest, RemoveChildDeletesOwnedAndHidesNotOwned)
{
    int destroyed = 0;
    FILL_WIDGET parent(0, 0, 50, 50, RED);
    // Depth passes to children as they are added, so kept starts at -3.
    parent.set_depth(-3);
    FILL_WIDGET* owned = new FILL_WIDGET(1, 1, 5, 5, GREEN);
    owned->destroyed = &destroyed;
    FILL_WIDGET kept(1, 1, 5, 5, GREEN);
    kept.not_owned = 1;
    parent.add_child(owned, false);
    parent.add_child(&kept, false);
    EXPECT_EQ(kept.depth, -3);
    // An owned child removed with true is deleted; the destroyed counter shows it.
    parent.remove_child(owned, true, false);
    EXPECT_EQ(destroyed, 1);
    parent.remove_child(&kept, true, false);
    EXPECT_FALSE(kept.visible);
    EXPECT_EQ(kept.depth, 1) << "-2 - (-3)";
    EXPECT_EQ(parent.children.count, 0);
    // A second removal of an object that is no longer a child changes nothing.
    parent.remove_child(&kept, true, false);   // not a child any more: nothing
}

TEST_F(ScreenObjectTest, PopupIsModalAndRemovedWhenFinished)
{
    make_manager();
    PAGE_AREA& area = manager->areas[0];
    FILL_WIDGET* button = new FILL_WIDGET(0, 0, 10, 10, RED);
    button->process_code = 9;
    area.add_child(button, false);
    int destroyed = 0;
    FILL_WIDGET* dialog = new FILL_WIDGET(10, 10, 20, 20, GREEN);
    dialog->destroyed = &destroyed;
    dialog->process_code = 33;
    add_popup(&area, dialog, false);

    // While a pop-up is up, area.process() returns its code and runs nothing beneath it.
    EXPECT_EQ(area.process(), 33) << "the pop-up's result";
    EXPECT_EQ(button->processes, 0) << "nothing below a pop-up is processed";

    // A finished owned pop-up is deleted and leaves the pop-up list; the area then returns 0.
    dialog->process_code = ACTION_POPUP_FINISHED;
    EXPECT_EQ(area.process(), 0);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(popup_list.count, 0);

    FILL_WIDGET menu(0, 0, 5, 5, BLUE);
    menu.not_owned = 1;
    menu.process_code = ACTION_POPUP_FINISHED;
    add_popup(&area, &menu, false);
    EXPECT_EQ(area.process(), 0);
    EXPECT_EQ(popup_list.count, 0) << "a not-owned pop-up is only removed";
    // A not-owned pop-up is only taken off the list, and its depth goes to 0.
    EXPECT_EQ(menu.depth, 0);
    EXPECT_EQ(area.process(), 9) << "without pop-ups the children run";
}

TEST_F(ScreenObjectTest, UpdateRemovesFinishedPopupsAndKeepsTheClock)
{
    make_manager();
    PAGE_AREA& area = manager->areas[0];
    int destroyed = 0;
    FILL_WIDGET* done = new FILL_WIDGET(0, 0, 5, 5, RED);
    done->destroyed = &destroyed;
    done->update_code = ACTION_POPUP_FINISHED;
    FILL_WIDGET* busy = new FILL_WIDGET(0, 0, 5, 5, GREEN);
    busy->update_code = 12;
    add_popup(&area, done, false);
    add_popup(&area, busy, false);
    clock_now = 1050;
    // update(true) deletes the finished pop-up and returns the busy one's 12. It reads the clock
    // once into frame_time, at 1050.
    EXPECT_EQ(area.update(true), 12);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(popup_list.count, 1);
    EXPECT_EQ(frame_time, 1050u);
    EXPECT_EQ(clock_reads, 1u) << "nested updates do not read the clock";
    EXPECT_EQ(update_refresh, 1);
}

TEST_F(ScreenObjectTest, HideWithPopupsHidesEveryPopup)
{
    FILL_WIDGET owner(0, 0, 10, 10, RED);
    FILL_WIDGET other(0, 0, 10, 10, RED);
    FILL_WIDGET* a = new FILL_WIDGET(0, 0, 5, 5, GREEN);
    FILL_WIDGET* b = new FILL_WIDGET(0, 0, 5, 5, GREEN);
    // The two pop-ups are added under different owners.
    add_popup(&other, a, false);
    add_popup(&owner, b, false);
    // hide with pop-ups hides every listed pop-up, even one added under another owner.
    owner.hide(true, false);
    EXPECT_FALSE(a->visible);
    EXPECT_FALSE(b->visible);
    EXPECT_FALSE(owner.visible);
    // This leaves the pop-up list empty.
    owner.delete_children(true, false);
    EXPECT_EQ(popup_list.count, 0);
}

TEST_F(ScreenObjectTest, ClickModesAndTheActivationKey)
{
    struct CASE
    {
        const char* name;
        INT_S32 mode;
        INT_S16 press_x;
        INT_S16 release_x;
        int calls;
    };
    const CASE cases[] = {
        {"mode 0 acts on the press", 0, 5, 5, 1},
        {"mode 1 acts on the release over it", 1, 5, 5, 1},
        {"mode 1 release elsewhere", 1, 5, 40, 0},
        {"mode 2 acts on both", 2, 5, 5, 2},
        {"press elsewhere", 2, 40, 5, 0},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.name);
        FILL_WIDGET button(0, 0, 10, 10, RED);
        button.click_handler = counting_handler;
        button.click_mode = c.mode;
        handler_calls = 0;
        mouse_y = 5;
        mouse_x = c.press_x;
        mouse_buttons = 2;   // library button 2
        button.process();
        mouse_x = c.release_x;
        mouse_buttons = 0;
        button.process();
        EXPECT_EQ(handler_calls, c.calls);
        // After each release, pressed_object is cleared again.
        EXPECT_EQ(pressed_object, nullptr);
    }
    // The left button does not click the base handler.
    FILL_WIDGET button(0, 0, 10, 10, RED);
    button.click_handler = counting_handler;
    handler_calls = 0;
    mouse_x = mouse_y = 5;
    mouse_buttons = 1;
    button.process();
    EXPECT_EQ(handler_calls, 0);
    mouse_buttons = 0;
}

TEST_F(ScreenObjectTest, ControlWithActivationKeyClicksTheFocusedCentre)
{
    FILL_WIDGET button(0, 0, 10, 10, RED);
    button.focusable = 1;
    button.click_handler = counting_handler;
    button.click_arg1 = (PTR_INT_CAST)&button;
    button.set_focus();
    ASSERT_EQ(focus_object, &button);
    handler_calls = 0;

    // Return alone, even while focused, clicks nothing.
    held = {WM_KEY_RETURN};   // without Control: no click
    EXPECT_EQ(button.process(), 0);
    EXPECT_EQ(handler_calls, 0);
    // An empty snapshot processed once ends the Return-only press before the Control case starts.
    held = {};
    button.process();

    // With Control held, the press clicks the focused object's centre, calls the handler with its
    // click_arg1 and becomes pressed_object.
    held = {WM_KEY_CONTROL_R, WM_KEY_RETURN};
    EXPECT_EQ(button.process(), 7);
    EXPECT_EQ(pressed_object, &button);
    EXPECT_EQ(last_arg1, (PTR_INT_CAST)&button);
    held = {WM_KEY_CONTROL_R};   // the key's release is the click's release
    EXPECT_EQ(button.process(), 7);
    EXPECT_EQ(handler_calls, 2);
    EXPECT_EQ(pressed_object, nullptr);
}

// Control+Return pressed and let go between two frames is never held in a
// key snapshot: its pending press clicks the centre once, pressed in that
// frame and released in the next, as a key held for one frame.
TEST_F(ScreenObjectTest, ControlWithActivationKeyTappedClicksOnce)
{
    struct CASE
    {
        const char* name;
        INT_S32 mode;
        INT_U32 modifiers;
        std::set<INT_U32> held_then;
        int calls_now;
        int calls_after;
    };
    // In four cases Control comes from the last keysym's known modifiers. In the snapshot case it
    // comes from a held Control_L, even though no modifiers are reported. Known modifiers without
    // Control give no click at all.
    const INT_U32 control = KEY_MODIFIERS_KNOWN | KEY_MODIFIER_CONTROL;
    const CASE cases[] = {
        {"mode 0 acts on the press", 0, control, {}, 1, 1},
        {"mode 1 acts on the release", 1, control, {}, 0, 1},
        {"mode 2 acts on both", 2, control, {}, 1, 2},
        {"Control from the snapshot", 2, 0, {WM_KEY_CONTROL_L}, 1, 2},
        {"without Control: no click", 2, KEY_MODIFIERS_KNOWN, {}, 0, 0},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.name);
        FILL_WIDGET button(0, 0, 10, 10, RED);
        button.focusable = 1;
        button.click_handler = counting_handler;
        button.click_mode = c.mode;
        button.set_focus();
        handler_calls = 0;
        // The pointer is off the button, so only the key can click it.
        mouse_x = mouse_y = 40;   // the pointer is elsewhere
        KEYBOARD_INFO::set_last_keysym_with_modifiers(WM_KEY_RETURN, c.modifiers);
        held = c.held_then;
        button.process();
        held = {};
        // mark_input_seen after each process() marks the frame's input as handled. The release
        // then arrives on a later frame, and the click counts settle before the last check.
        mark_input_seen();
        EXPECT_EQ(handler_calls, c.calls_now);
        for (int i = 0; i < 3; i++)
        {
            button.process();
            mark_input_seen();
        }
        EXPECT_EQ(handler_calls, c.calls_after);
        EXPECT_EQ(pressed_object, nullptr);
        // The last keysym is read back and focus is dropped so that neither carries over into the
        // next case.
        KEYBOARD_INFO::get_last_keysym();
        focus_object = nullptr;
    }
}

TEST_F(ScreenObjectTest, BlinkMaskFollowsTheFrameTime)
{
    struct CASE
    {
        INT_U32 ms;
        INT_U8 mask;
    };
    // Each bit stands for a phase of the frame time, and bits add up: 175 gives 0x03, the 125 and
    // 50 bits together, and 1050 gives 0x11, the 1000 and 50 bits.
    const CASE cases[] = {{0, 0x00}, {1000, 0x10}, {1050, 0x11}, {125, 0x02}, {175, 0x03}, {8000, 0x80}, {50, 0x01}};
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.ms);
        FILL_WIDGET object(0, 0, 1, 1, RED);
        clock_now = c.ms;
        // update(false) sets frame_time from the clock and derives the mask from it.
        object.update(false);
        EXPECT_EQ(frame_time, c.ms);
        EXPECT_EQ(blink_phase_mask, c.mask);
    }
}

TEST_F(ScreenObjectTest, FocusMovesNotifyAndDeletionClearsOnce)
{
    FILL_WIDGET* a = new FILL_WIDGET(0, 0, 5, 5, RED);
    FILL_WIDGET b(10, 0, 5, 5, RED);
    a->focusable = b.focusable = 1;
    a->focus_callback = counting_focus_callback;
    focus_calls = 0;
    // The callback runs when the object gains the focus and again when it loses it to b.
    a->set_focus();
    EXPECT_EQ(focus_calls, 1);
    b.set_focus();
    EXPECT_EQ(focus_object, &b);
    EXPECT_EQ(focus_calls, 2) << "the old focus object hears it lost the focus";
    a->set_focus();
    focus_calls = 0;
    // Deleting the focused object clears the focus and notifies it once.
    delete a;
    EXPECT_EQ(focus_object, nullptr);
    EXPECT_EQ(focus_calls, 1);

    b.visible = 0;
    b.set_focus();
    EXPECT_EQ(focus_object, nullptr) << "a hidden object takes no focus";
}

TEST_F(ScreenObjectTest, FrameWidthsAndShades)
{
    // The border width for each frame style from 0 to 10.
    const INT_U16 widths[] = {0, 2, 3, 1, 1, 2, 2, 3, 3, 4, 0};
    for (INT_U32 style = 0; style <= 10; style++)
        EXPECT_EQ(frame_style_border_width(style), widths[style]) << style;
    FILL_WIDGET object(0, 0, 1, 1, 0);
    object.frame_style = 9;
    // The second argument changes the width: for style 9 it is 4 with 1 and 1 with 3.
    EXPECT_EQ(frame_border_width(&object, 1), 4);
    EXPECT_EQ(frame_border_width(&object, 3), 1);
    object.frame_style = 1;
    EXPECT_EQ(frame_border_width(&object, 1), 2) << "then default_frame_style 6";

    ARGB_COLOUR dark = 0, light = 0;
    // The first component is kept and the others are scaled by 7/10 for dark and 13/10 for light,
    // capped at 255. So 100 gives 70 and 130, 200 gives 140 and 255, and 10 gives 7 and 13.
    object.colour = make_colour(200, 100, 200, 10);
    frame_shade_colour(&object, nullptr, &dark, &light);
    EXPECT_EQ(dark, make_colour(200, 70, 140, 7));
    EXPECT_EQ(light, make_colour(200, 130, 255, 13));

    object.colour = 0;
    // A zero colour falls back to the global frame_dark_colour and frame_light_colour.
    frame_shade_colour(&object, nullptr, &dark, &light);
    EXPECT_EQ(dark, frame_dark_colour);
    EXPECT_EQ(light, frame_light_colour);

    // The two globals are cleared here and restored afterwards, because later tests share them.
    ARGB_COLOUR saved_dark = frame_dark_colour, saved_light = frame_light_colour;
    frame_dark_colour = frame_light_colour = 0;
    ARGB_COLOUR caller = make_colour(255, 10, 20, 30);
    // With the globals empty, a colour from the caller is shaded in the same way.
    frame_shade_colour(&object, &caller, &dark, &light);
    EXPECT_EQ(dark, make_colour(255, 7, 14, 21));
    EXPECT_EQ(light, make_colour(255, 13, 26, 39));
    // With nothing to go on, the shades are grey 128 and white.
    frame_shade_colour(&object, nullptr, &dark, &light);
    EXPECT_EQ(dark, make_colour(255, 128, 128, 128));
    EXPECT_EQ(light, make_colour(255, 255, 255, 255));
    frame_dark_colour = saved_dark;
    frame_light_colour = saved_light;
    EXPECT_EQ(frame_outline_colour, make_colour(255, 255, 255, 0));
    EXPECT_EQ(up_arrow_image.pixels, nullptr);
}
