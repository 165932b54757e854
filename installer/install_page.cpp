// The install page: the background, the INSTALL_DIALOG of the current page,
// the progress display of the installing page and the quit confirmation.
#include "install_page.h"

#include <cstdio>
#include <cstring>

#include "database.h"
#include "graphics/image_cache.h"
#include "graphics/moving_background.h"
#include "install_dialog.h"
#include "platform/linux/back_buffer.h"
#include "platform/linux/event_pump.h"
#include "platform/linux/window.h"
#include "wm/button.h"
#include "wm/caption.h"
#include "wm/confirm.h"
#include "wm/frame_dispatch.h"
#include "wm/page_manager.h"
#include "wm/popup_focus.h"
#include "wm/progress_bar.h"
#include "wm/redraw.h"
#include "wm/text_window.h"

INSTALL_DIALOG* current_dialog = nullptr;
DIALOG_POSITION dialog_position = {-1, -1};
MOVING_BACKGROUND* moving_background = nullptr;
INT_U32 background_start_ms = 0;
WM_CONFIRM* quit_confirmation = nullptr;

namespace {

// The toolkit's default colour (held red/blue exchanged) when set, else the
// dialog's own foreground colour.
ARGB_COLOUR message_colour(const WM_DIALOG* dialog)
{
    if ((default_colour >> 24) == 0)
        return dialog->frame_style_set.fg_colour;
    return (default_colour & 0xFF00FF00u) | ((default_colour >> 16) & 0xFFu) | ((default_colour & 0xFFu) << 16);
}

// A pop-up closed and the control that had the focus before it is gone.
void focus_current_way_forward()
{
    if (current_dialog != nullptr)
        current_dialog->focus_way_forward();
}

// Whatever is not the dialog is repainted from the backdrop: an empty one, or
// one smaller than the window, would leave the pixels of closed pop-ups and
// hints on the screen. It becomes at least window-sized (and as large as the
// picture that goes into it), opaque black where no picture is.
void prepare_backdrop(IMAGE* backdrop, INT_S32 picture_width, INT_S32 picture_height)
{
    const INT_S32 window_width = get_screen_width(0), window_height = get_screen_height(0);
    INT_S32 width = window_width > picture_width ? window_width : picture_width;
    INT_S32 height = window_height > picture_height ? window_height : picture_height;
    width = width > 32767 ? 32767 : width;
    height = height > 32767 ? 32767 : height;
    backdrop->create((INT_S16)width, (INT_S16)height);
    if (width > 0 && height > 0) {
        const ARGB_COLOUR black = 0xFF000000u;
        backdrop->clear(&black, 1);
    }
}

} // namespace

WM_CONFIRM* open_yes_no_confirmation(const DATABASE& db, LANGUAGE_TEXT_ID title, LANGUAGE_TEXT_ID message,
                                     WM_EVENT_CALLBACK callback, void* pointer)
{
    WM_CONFIRM* confirm = new WM_CONFIRM(db.EXIT.width, db.EXIT.height, db.text(title), 1, callback, pointer,
                                         db.EXIT.x, db.EXIT.y, 0, 100, nullptr, nullptr, nullptr, 0);
    if (confirm->text_win != nullptr) {
        const ARGB_COLOUR colour = message_colour(confirm);
        confirm->text_win->add_text(db.text(message), "", &colour, 1, 1);
        confirm->text_win->box_flags = 0;
    }
    confirm->draggable = db.EXIT.can_drag;
    if (confirm->buttons[0] != nullptr) {
        confirm->buttons[0]->set_text(db.text(QUIT_YES), false);
        set_button_icon(confirm->buttons[0], skin_icon("yes_icon"));
    }
    if (confirm->buttons[1] != nullptr) {
        confirm->buttons[1]->set_text(db.text(QUIT_NO), false);
        set_button_icon(confirm->buttons[1], skin_icon("no_icon"));
    }
    add_popup(page_manager != nullptr ? page_manager->area_at(0) : nullptr, confirm, false);
    // Keys: Tab between the answers, Return for the focused one, Escape for
    // the second; the focus starts on the second, which changes nothing.
    give_answers_keys(confirm->buttons, 2, confirm->buttons[1], confirm->buttons[1]);
    return confirm;
}

void register_install_page(WM_PAGE_MANAGER* manager)
{
    if (manager == nullptr)
        return;
    DATABASE& db = installer_database;
    manager->request_page(-1, install_page_build, install_page_release, nullptr, install_page_update, 1, 0,
                          nullptr);
    if (moving_background != nullptr) {   // registered again: the old one goes
        moving_background->destroy();
        delete moving_background;
        moving_background = nullptr;
    }
    if (db.BACKGROUND.speed != 0) {
        // The moving picture may not cover the window either.
        IMAGE& backdrop = manager->screen_images[0];
        if (backdrop.width < get_screen_width(0) || backdrop.height < get_screen_height(0))
            prepare_backdrop(&backdrop, 0, 0);
        moving_background = new MOVING_BACKGROUND(0, 0, global_image_cache(), db.BACKGROUND.path,
                                                  db.BACKGROUND.filename, (INT_U16)db.WINDOW.width,
                                                  db.WINDOW.height, db.BACKGROUND.speed, db.BACKGROUND.width,
                                                  db.BACKGROUND.height);
    } else {
        if (PAGE_AREA* area = manager->area_at(0))
            area->invalidate_screen();
        IMAGE& backdrop = manager->screen_images[0];
        prepare_backdrop(&backdrop, db.background_image.width, db.background_image.height);
        backdrop.copy_from(&db.background_image, 0, 0, 0, 0, db.background_image.width,
                           db.background_image.height, 1);
    }
    background_start_ms = 0;
    popup_focus_fallback = focus_current_way_forward;
    dialog_position.x = db.DIALOG.x;
    dialog_position.y = db.DIALOG.y;
}

void install_page_build(WM_PAGE_MANAGER* manager)
{
    DATABASE& db = installer_database;
    if (moving_background != nullptr)
        moving_background->draw();
    WM_SCREEN_OBJECT* area = manager != nullptr ? manager->current_area : nullptr;
    if (area == nullptr)
        return;
    // A rebuild that deleted every pop-up took the confirmation with it; no new
    // pop-up can have taken its address yet.
    if (quit_confirmation != nullptr && !popup_list_contains(quit_confirmation))
        quit_confirmation = nullptr;
    if (db.WINDOW.show_bg_title)
        area->add_child(new WM_SCRIPT(0, 0, -1, -1, &db.title_style, db.text(INSTALLER_TITLE)), true);
    current_dialog = new INSTALL_DIALOG(dialog_position.x, dialog_position.y);
    area->add_child(current_dialog, true);
}

void install_page_release(void** data)
{
    (void)data;
    if (moving_background != nullptr) {
        moving_background->destroy();
        delete moving_background;
        moving_background = nullptr;
    }
    current_dialog = nullptr;
}

ACTION_CODE install_page_update()
{
    DATABASE& db = installer_database;
    if (current_dialog == nullptr)
        return ACTION_NONE;
    db.install_step(current_dialog);
    // The install step may have rebuilt nothing, but a dialog the user dragged
    // keeps its place on the next page.
    if (current_dialog == nullptr)
        return ACTION_NONE;
    dialog_position.x = current_dialog->get_x();
    dialog_position.y = current_dialog->get_y();
    // A document page's text takes its scrolling keys wherever the focus is
    // (no control of these pages takes them), unless a pop-up is over it.
    if (current_dialog->document_window != nullptr && find_input_popup() == nullptr &&
        current_dialog->scroll_document(pending_keysym))
        KEYBOARD_INFO::get_last_keysym();

    if ((INT_S16)get_screen_width(0) > db.DIALOG.width && (INT_S16)get_screen_height(0) > db.DIALOG.height &&
        moving_background != nullptr) {
        if (background_start_ms == 0)
            background_start_ms = frame_time + (INT_U32)(INT_S32)db.BACKGROUND.start_offset_ms;
        if (frame_time < background_start_ms) {
            moving_background->restart();
            return ACTION_NONE;
        }
        if (moving_background->step()) {
            moving_background->draw();
            if (page_manager != nullptr && page_manager->current_area != nullptr)
                page_manager->current_area->show(false);
        }
    }
    return ACTION_NONE;
}

ACTION_CODE install_page_key(WM_SCREEN_OBJECT* object, void* id, PTR_INT_CAST value)
{
    (void)object;
    (void)value;
    return reinterpret_cast<PTR_INT_CAST>(id) == 1 ? ACTION_REBUILD_PAGE : ACTION_NONE;
}

void INSTALL_DIALOG::show_progress(INT_S32 percentage, const char* text)
{
    if (progress_bar == nullptr)
        return;
    DATABASE& db = installer_database;
    if (text == nullptr)
        text = "";
    char shown[DB_PATH_SIZE];
    if (text[0] != '/') {
        snprintf(shown, sizeof shown, "%s", text);
    } else if (!db.show_filenames && !db.show_filepaths) {
        if (percentage == progress_bar->value)
            return;
        snprintf(shown, sizeof shown, "%s", db.text(INITIALIZING_STRING));
    } else if (db.show_filenames) {
        snprintf(shown, sizeof shown, "%s", text);
    } else {
        snprintf(shown, sizeof shown, "%s", text);
        char* slash = strrchr(shown, '/');
        if (slash != nullptr)
            slash[1] = '\0';
        if (percentage == progress_bar->value && file_caption != nullptr && file_caption->text.type == 8 &&
            file_caption->text.value.text != nullptr && strcmp(file_caption->text.value.text, shown) == 0)
            return;
    }
    if (percentage >= 0 && percentage <= progress_bar->range)
        progress_bar->value = percentage;
    WM_SCREEN_OBJECT::redraw_now(progress_bar);
    swap_screens(0);
    progress_bar->step();
    if (file_caption != nullptr) {
        file_caption->set_text(shown, false);
        WM_SCREEN_OBJECT::redraw_now(file_caption);
        swap_screens(0);
        pump_events();
    }
}

void INSTALL_DIALOG::finish_install_page()
{
    DATABASE& db = installer_database;
    if (db.page != 0 && db.page != 8)
        return;
    const bool readme_follows = db.page == 8 && db.next_page() != 10;
    if (db.page == 8 && !readme_follows && quit_button != nullptr) {
        quit_button->set_text(db.text(ABOUT), false);
        fit_button_to_text(quit_button);
        quit_button->set_hint(db.text(ABOUT_HINT));
        quit_button->user_pointer = reinterpret_cast<void*>((PTR_INT_CAST)INSTALL_ID_ABOUT);
        quit_button->set_hot_key(0);   // Escape asks to quit, never opens the About box
        set_button_icon(quit_button, skin_icon("about_icon"));
    } else if (quit_button != nullptr && quit_button->enabled) {
        set_button_enabled(quit_button, false);
    }
    if (next_button != nullptr && !next_button->enabled)
        set_button_enabled(next_button, true);
    // The way on is Next or Finish now: Return goes there, not to Quit or About.
    if (next_button != nullptr && next_button->can_focus())
        next_button->set_focus();
}

bool confirm_quit(INT_S32 request)
{
    (void)request;
    if (page_manager == nullptr)
        return true;   // nothing can ask: let the window close
    DATABASE& db = installer_database;
    if (quit_confirmation != nullptr && popup_list_contains(quit_confirmation))
        remove_popup(page_manager->area_at(0), quit_confirmation, true, false);
    quit_confirmation = nullptr;

    WM_CONFIRM* confirm = open_yes_no_confirmation(db, QUIT_TITLE, QUIT_MSG, quit_answer,
                                                   reinterpret_cast<void*>((PTR_INT_CAST)1));
    quit_confirmation = confirm;
    return false;
}

ACTION_CODE quit_answer(WM_SCREEN_OBJECT* object, void* id, PTR_INT_CAST value)
{
    if (object == nullptr || !(object->type_flags & WM_TYPE_BUTTON) || !static_cast<WM_BUTTON*>(object)->released ||
        reinterpret_cast<PTR_INT_CAST>(id) != 1)
        return ACTION_NONE;
    if (value != 0)
        return ACTION_QUIT;
    if (quit_confirmation != nullptr && popup_list_contains(quit_confirmation))
        quit_confirmation->close(1);
    quit_confirmation = nullptr;
    return ACTION_NONE;
}
