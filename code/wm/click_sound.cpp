#include "wm/click_sound.h"

#include "platform/linux/sound_buffer.h"

SOUND_BUFFER* click_sound = nullptr;
