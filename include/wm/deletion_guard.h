#pragma once
// Calling out of a widget: an event callback may delete the widget that made
// the call, its dialog or the container holding it, whatever it answers. Every
// screen object keeps a `bool*` (WM_SCREEN_OBJECT::deleted_flag) that its
// destructor raises when set; the guard points it at a flag of its own for as
// long as it lives. Read what the return path needs before the call.
//
//     WM_DELETION_GUARD guard(deleted_flag);
//     r = event_callback(this, user_pointer, user_value);
//     if (guard.gone())
//         return r;        // touch no member from here on
//
// On leaving scope the guard puts back the pointer it found, so guards nest
// (an outer call out through a helper that calls out again). When the widget
// was deleted the guard does not touch the freed widget: it only passes the
// deletion on to the enclosing guard's flag.

class WM_DELETION_GUARD
{
public:
    // `flag` is the widget's own pointer member.
    explicit WM_DELETION_GUARD(bool*& flag) : WM_DELETION_GUARD(flag, &own) {}

    // The same, raising the caller's `*gone` (borrowed, false on entry) instead
    // of a flag of the guard's own, for helpers whose callers must also hear of
    // the deletion.
    // GCC sees a local's address stored in the widget; the destructor puts
    // the old pointer back before that local goes.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
    WM_DELETION_GUARD(bool*& flag, bool* gone) : flag(&flag), outer(flag), raised(gone) { flag = raised; }
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic pop
#endif

    ~WM_DELETION_GUARD()
    {
        if (*raised)
        {
            if (outer != nullptr)
                *outer = true;
        }
        else
            *flag = outer;
    }

    WM_DELETION_GUARD(const WM_DELETION_GUARD&) = delete;
    WM_DELETION_GUARD& operator=(const WM_DELETION_GUARD&) = delete;

    // True once the widget's destructor has run.
    bool gone() const { return *raised; }

private:
    bool own = false;
    bool** flag;  // the widget's member: borrowed, dangling once gone()
    bool* outer;  // the enclosing guard's flag, or null
    bool* raised; // `own` or the caller's flag: borrowed
};
