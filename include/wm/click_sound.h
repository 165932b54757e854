#pragma once
// The toolkit's click sound: played by every clickable widget, when set and
// loaded, before it calls its event callback for a click. Null unless an
// application installs one; page_manager_exit_hook deletes it.
class SOUND_BUFFER;

extern SOUND_BUFFER* click_sound;   // owned
