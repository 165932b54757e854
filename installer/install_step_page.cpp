// What the install step asks of the installing page's INSTALL_DIALOG: the
// progress display, the page's end and the two error dialogs.
#include "install_step.h"

#include "database.h"
#include "install_dialog.h"
#include "wm/confirm.h"
#include "wm/page_manager.h"
#include "wm/redraw.h"
#include "wm/screen_object.h"

namespace
{
constexpr INT_U64 CONFIRMATION_TYPE_FLAG = 0x4000;
constexpr INT_S16 MESSAGE_LINES = 100;

void* id_value(INT_S32 id)
{
    return reinterpret_cast<void*>(static_cast<PTR_INT_CAST>(id));
}

// Any confirmation shown, also under a hint that rests over one of its buttons.
bool confirmation_up()
{
    return find_visible_popup(CONFIRMATION_TYPE_FLAG) != nullptr;
}

void show_progress(void* page_object, INT_S32 percent, const char* text)
{
    if (page_object != nullptr)
        static_cast<INSTALL_DIALOG*>(page_object)->show_progress(percent, text);
}

void finish_install_page(void* page_object)
{
    if (page_object != nullptr)
        static_cast<INSTALL_DIALOG*>(page_object)->finish_install_page();
}

void give_icon(WM_BUTTON* button, const IMAGE& icon)
{
    if (button != nullptr && icon.width > 0)
        set_button_icon(button, icon);
}

void open_error_dialog(DATABASE* database, void* page_object, bool copy_error, const char* message)
{
    (void)page_object;
    DATABASE& db = *database;
    const PTR_INT_CAST back = static_cast<PTR_INT_CAST>(db.previous_page());
    WM_CONFIRM* dialog;
    if (copy_error)
        dialog = WM_CONFIRM::construct_with_texts(
            db.ERROR.width, db.ERROR.height, db.text(COPY_ERROR_TITLE), db.text(COPY_ERROR_YES),
            db.text(COPY_ERROR_NO), 1, INSTALL_DIALOG::handle_button, id_value(INSTALL_ID_COPY_ERROR), 0,
            INSTALL_DIALOG::handle_button, id_value(INSTALL_ID_GO_TO_PAGE), back, db.ERROR.x, db.ERROR.y, 0,
            MESSAGE_LINES, nullptr, nullptr, nullptr, 0);
    else
        dialog = WM_CONFIRM::construct_with_texts(
            db.ERROR.width, db.ERROR.height, db.text(PATH_ERROR_TITLE), db.text(PATH_ERROR_BUTTON), nullptr, 1,
            INSTALL_DIALOG::handle_button, id_value(INSTALL_ID_GO_TO_PAGE), back, nullptr, nullptr, 0, db.ERROR.x,
            db.ERROR.y, 1, MESSAGE_LINES, nullptr, nullptr, nullptr, 0);
    if (dialog == nullptr)
        return;
    dialog->draggable = db.ERROR.can_drag;
    if (dialog->text_win != nullptr)
    {
        // The toolkit's default colour, else the dialog's own text colour.
        ARGB_COLOUR colour = colour_red_blue_swapped(default_colour);
        if (colour_alpha(colour) == 0)
            colour = dialog->frame_style_set.fg_colour;
        dialog->text_win->add_text(message, "", &colour, 1, 1);
        dialog->text_win->scroll_position.set_int(&dialog->text_win->scroll_position.value, 0);
    }
    if (copy_error)
    {
        give_icon(dialog->buttons[0], db.icons[2]);
        give_icon(dialog->buttons[1], db.icons[3]);
    }
    else
        give_icon(dialog->buttons[0], db.icons[3]);
    // Over the installing page's area, as the installer's other pop-ups: a
    // pop-up without an owner has no area, and the page manager would never
    // give it the clicks that answer it.
    add_popup(page_manager != nullptr ? page_manager->area_at(0) : nullptr, dialog, false);
    // Keys: the focus starts on the way on (Continue; Back where it is the
    // only answer), Tab goes between the answers and Escape goes back.
    WM_BUTTON* way_back = copy_error ? dialog->buttons[1] : dialog->buttons[0];
    give_answers_keys(dialog->buttons, copy_error ? 2 : 1, dialog->buttons[0], way_back);
}
} // namespace

const INSTALL_STEP_PAGE_CALLS install_dialog_page_calls = {confirmation_up, show_progress, finish_install_page,
                                                           open_error_dialog};
INSTALL_STEP_PAGE_CALLS install_step_page_calls = {confirmation_up, show_progress, finish_install_page,
                                                   open_error_dialog};
